# Capture zone of a public-supply well in an alluvial sand and gravel aquifer.
# Lengths in metres, times in days, conductivity in metres per day.
#
# Run:  quorlan well_model.ctl well_model.case

# The model boundary follows the river and the valley sides. Each vertex
# carries the statistics of the head observed or estimated there: mean,
# minimum, maximum and standard deviation. The polygon closes on itself; the
# first vertex need not be repeated.
START MODEL_BOUNDARY_HEADS
  HEAD_REL_WELL no
  START VERTICES
  #   x       y     mean   min    max   stdev
     500     200   52.0   50.5   53.5   0.5
    1800     100   50.5   49.0   52.0   0.5
    3100     450   48.0   46.5   49.5   0.6
    3400    1300   47.5   46.0   49.0   0.6
    2900    2150   49.0   47.5   50.5   0.5
    1700    2350   53.5   52.0   55.0   0.5
     700    2000   55.0   53.5   56.5   0.7
     300    1100   54.0   52.5   55.5   0.7
  END VERTICES
END MODEL_BOUNDARY_HEADS

# The pumped well: position, elevation of the well top, the range of
# drawdowns it runs at, its diameter and its pumping rate (m3/d).
START WELL
  WELL_X = 1850
  WELL_Y = 1200
  WELL_TOP_ELEV = 49.0
  DRAWDOWN_MIN = 2.0
  DRAWDOWN_MAX = 6.0
  WELL_DIAMETER = 0.3
  WELL_RATE = 1500
END WELL

# Background hydraulic conductivity (log-normal about its mean) and effective
# porosity of the aquifer, and its saturated thickness.
START BACKGROUND_HYDRAULIC_PROPERTIES
  K_BACK_MEAN     12.0
  K_BACK_LOGSTDEV 0.3
  K_BACK_MIN      2.0
  K_BACK_MAX      60.0
  POR_BACK_MEAN   0.22
  POR_BACK_STDEV  0.03
  POR_BACK_MIN    0.15
  POR_BACK_MAX    0.30
  THICKNESS       30.0
END BACKGROUND_HYDRAULIC_PROPERTIES

# Cell-by-cell variation about the background: a conductivity multiplier
# (standard deviation of its base-10 logarithm) and an additive porosity term,
# each with the limits no cell may leave.
START SPATIAL_HETEROGENEITY
  K_MUL_LOGSTDEV 0.4
  K_MIN          0.5
  K_MAX          150.0
  POR_ADD_STDEV  0.02
  POR_MIN        0.10
  POR_MAX        0.35
END SPATIAL_HETEROGENEITY

# How far the variation is correlated: correlation length along the principal
# direction (AHMAX), its ratio to the transverse length (HANIS) and the bearing
# of the principal direction in degrees clockwise from north. Each line gives
# mean, minimum, maximum and the distribution (uniform, or normal with a
# standard deviation). "=" is not used in this block.
START SPATIAL_CORRELATION
  AHMAX    400   200   800   uniform
  HANIS    2.0   1.0   4.0   uniform
  BEARING  30    0     60    normal   10
END SPATIAL_CORRELATION

# Grid cell width and solver settings; omitted settings take their defaults.
START CONTROL
  GRID_CELL_WIDTH 25
  OUTER_DVCLOSE   1.0E-4
  INNER_DVCLOSE   1.0E-4
END CONTROL
