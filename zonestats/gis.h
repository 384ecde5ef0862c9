// ZONESTATS' GIS files through GDAL: the coordinate reference system, the
// GeoTIFF of a threshold's probability and interval bounds, and the
// GeoPackage of the zone outlines. GDAL's own messages are caught, never
// printed: a failure comes back as the run's one message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/casefile.h"

namespace zonestats {

// GDAL for the length of a run: the drivers ZONESTATS uses registered, its
// messages caught, everything handed back at the end.
class Gdal {
 public:
  Gdal();
  ~Gdal();
  Gdal(const Gdal&) = delete;
  Gdal& operator=(const Gdal&) = delete;
};

// The coordinate reference system crs (anything GDAL takes: "EPSG:25832", a
// WKT text or the name of a file holding one) as WKT. Returns 0, or 1 with
// the reason in AMESSAGE.
int crs_wkt(const std::string& crs, std::string& wkt, std::string& AMESSAGE);

// Value of the cells that have none: the inactive ones.
inline constexpr float kNoData = -9999.0f;

// A raster of the grid: north up, origin at the grid's north-west corner,
// square cells of the grid's width, NCOL x NROW values in grid order per
// band.
struct Band {
  std::string description;
  std::vector<float> values;
};

// Writes the bands as a Float32 GeoTIFF with kNoData as nodata, the CRS wkt
// (none when empty) and metadata items (name, value). Returns 0, or 1 with
// the reason; an incomplete file is removed.
int write_geotiff(const std::string& file, const suite::CaseData& cd,
                  const std::vector<Band>& bands, const std::string& wkt,
                  const std::vector<std::pair<std::string, std::string>>& metadata,
                  std::string& AMESSAGE);

// What one zone outline stands for, its attributes in the GeoPackage.
struct ZoneAttributes {
  double threshold = 0.0;
  double level = 0.0;
  std::string kind;  // "estimate", "certainly inside", "possibly inside"
  double confidence = 0.0;
  int32_t realizations = 0;
  int64_t cells = 0;
  double area = 0.0;
};

// The GeoPackage of zone outlines, one feature a zone: the union of its
// cells as a multipolygon (empty when the zone holds no cell), dissolved by
// GDAL's raster polygonizer, cells joined through their edges.
class ZoneFile {
 public:
  ZoneFile();
  ~ZoneFile();  // an unfinished file is removed
  ZoneFile(const ZoneFile&) = delete;
  ZoneFile& operator=(const ZoneFile&) = delete;

  // Creates the file (replacing one of that name) with its one layer.
  int open(const std::string& file, const suite::CaseData& cd, const std::string& wkt,
           std::string& AMESSAGE);
  // Adds the zone of the cells whose inside[cell] is not 0 (NCOL x NROW,
  // grid order).
  int add(const ZoneAttributes& z, const std::vector<uint8_t>& inside, std::string& AMESSAGE);
  // Completes and closes the file.
  int close(std::string& AMESSAGE);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace zonestats
