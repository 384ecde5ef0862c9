# Capture zone of a spring used for drinking water, at the foot of a gravel
# fan where the water table meets a small creek.
# Lengths in metres, times in days, conductivity in metres per day, spring
# flow in cubic metres per day.
#
# Run:  quorlan spring_model.ctl spring_model.case

# The model boundary runs along the creek in the south-east, up the valley
# side to the ridge in the north and back down the western slope; on the
# northern side it bends in around a bedrock knoll. Each vertex carries the
# statistics of the head there: mean, minimum, maximum and standard deviation.
# HEAD_REL_SPRING yes: the heads are given relative to the spring (SPRING_ELEV
# below), as they were read off a survey levelled to the spring outlet; they
# are converted to elevations above sea level when the file is read. Along the
# creek downstream of the spring the water table lies just below the spring
# (negative heads); towards the ridge it rises well above it.
START MODEL_BOUNDARY_HEADS
  HEAD_REL_SPRING yes
  START VERTICES
  #   x       y     mean    min    max   stdev
     800     600    4.0    2.5    5.5    0.6
    2100     350    1.5    0.5    2.5    0.4
    3300     500   -0.5   -1.5    0.5    0.4
    4000    1200    0.5   -0.5    1.5    0.5
    3700    2100    6.0    4.5    7.5    0.8
  # the knoll: the boundary turns inwards here
    2700    1900    9.5    7.5   11.5    1.0
    1900    2600   14.0   11.5   16.5    1.2
     900    2200   11.0    9.0   13.0    1.0
     400    1300    7.0    5.5    8.5    0.8
  END VERTICES
END MODEL_BOUNDARY_HEADS

# The spring: position and elevation of its outlet (m above sea level), and the
# statistics of its measured discharge (m3/d): mean, minimum, maximum and
# standard deviation.
START SPRING
  SPRING_X = 2450
  SPRING_Y = 1380
  SPRING_ELEV = 412.5
  FLOW_MEAN = 1800
  FLOW_MIN = 900
  FLOW_MAX = 3000
  FLOW_STDEV = 450
END SPRING

# Background hydraulic conductivity of the sandy gravel (log-normal about its
# mean, with the standard deviation of its base-10 logarithm), its effective
# porosity and the saturated thickness of the fan.
START BACKGROUND_HYDRAULIC_PROPERTIES
  K_BACK_MEAN     25.0
  K_BACK_LOGSTDEV 0.35
  K_BACK_MIN      3.0
  K_BACK_MAX      150.0
  POR_BACK_MEAN   0.18
  POR_BACK_STDEV  0.03
  POR_BACK_MIN    0.10
  POR_BACK_MAX    0.28
  THICKNESS       18.0
END BACKGROUND_HYDRAULIC_PROPERTIES

# Cell-by-cell variation about the background: silty lenses and open-work
# gravel channels. A conductivity multiplier (standard deviation of its
# base-10 logarithm) and an additive porosity term, each with the limits no
# cell may leave.
START SPATIAL_HETEROGENEITY
  K_MUL_LOGSTDEV 0.5
  K_MIN          1.0
  K_MAX          300.0
  POR_ADD_STDEV  0.03
  POR_MIN        0.08
  POR_MAX        0.32
END SPATIAL_HETEROGENEITY

# The gravel channels run down the fan, from north-west to south-east: a
# correlation length along them (AHMAX) of a few hundred metres, two to five
# times the length across them (HANIS), and a bearing of the channels in
# degrees clockwise from north. Each line gives mean, minimum, maximum and the
# distribution (uniform, or normal with a standard deviation). "=" is not used
# in this block.
START SPATIAL_CORRELATION
  AHMAX    250   120   500   normal   60
  HANIS    3.0   1.5   5.0   uniform
  BEARING  135   110   160   uniform
END SPATIAL_CORRELATION

# Grid cell width and solver settings; without GRID_CELL_WIDTH the width is
# derived from the size of the polygon (45 m here), and omitted solver
# settings take their defaults.
START CONTROL
  GRID_CELL_WIDTH 25
  OUTER_DVCLOSE   1.0E-5
  INNER_DVCLOSE   1.0E-5
  OUTER_MAXIMUM   300
END CONTROL
