/*
 * Wraps GDAL for the GIS outputs: it turns a user's CRS text into WKT, writes a georeferenced
 * multi-band Float32 GeoTIFF, and builds a GeoPackage of capture zones, each zone polygonized from
 * a mask of cells. A single error handler, installed by Gdal, keeps the first failure GDAL
 * reports. Every public operation clears it first and checks it afterwards, so its messages carry
 * GDAL's own reason. A ZoneFile is opened, given zones with add, then closed; until close
 * succeeds, its destructor deletes the file.
 */
#include "zonestats/gis.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_frmts.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <unistd.h>

#include <cstdio>

namespace zonestats {

namespace {

// The first failure GDAL reported since the last clear_caught(): GDAL
// reports through a handler, and this program prints one message of its
// own instead of GDAL's lines on standard error.
struct Caught {
  bool failed = false;
  std::string message;
};
// A function-local static exists before the handler first fires and is shared by every call in the
// program.
Caught& caught() {
  static Caught c;
  return c;
}
void CPL_STDCALL catch_error(CPLErr level, CPLErrorNum, const char* message) {
  // Only failures and fatal errors are kept, and only the first of them: warnings pass silently,
  // and a later failure cannot overwrite the cause.
  if (level >= CE_Failure && !caught().failed) {
    caught().failed = true;
    caught().message = message != nullptr ? message : "";
  }
}
void clear_caught() { caught() = Caught{}; }

std::string cannot_write(const std::string& file) {
  std::string m = "Cannot write to file " + file;
  // With a GDAL message of disk full, the text becomes "Cannot write to file x.tif: disk full."; a
  // message that already ends in a period gets no second one.
  if (caught().failed && !caught().message.empty()) m += ": " + caught().message;
  if (m.back() != '.') m += '.';
  return m;
}

void set_grid(GDALDataset& ds, const suite::CaseData& cd) {
  // This is the GDAL geotransform: the top-left corner, then one cell width east per column and
  // minus one width per row, as rows run south. With GRID_XLEFT 1000 and width 25, column 2 begins
  // at x 1050.
  double transform[6] = {cd.GRID_XLEFT, cd.GRID_CELL_WIDTH, 0.0, cd.GRID_YTOP,
                         0.0,           -cd.GRID_CELL_WIDTH};
  ds.SetGeoTransform(transform);
}

// East and north in that order whatever the authority's axis order, as the
// grid's coordinates are.
OGRSpatialReference spatial_reference(const std::string& wkt) {
  OGRSpatialReference srs;
  srs.importFromWkt(wkt.c_str());
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs;
}

GDALDriver* driver(const char* name) { return GetGDALDriverManager()->GetDriverByName(name); }

}  // namespace

Gdal::Gdal() {
  // Only the GeoTIFF, in-memory raster, in-memory vector and GeoPackage drivers are registered,
  // and these are all that driver() is asked for here.
  CPLPushErrorHandler(catch_error);
  GDALRegister_GTiff();
  GDALRegister_MEM();
  RegisterOGRMEM();
  RegisterOGRGeoPackage();
}

Gdal::~Gdal() {
  // The handler first: the clean-up frees the per-thread state it lives in.
  CPLPopErrorHandler();
  GDALDestroyDriverManager();
  OGRCleanupAll();
}

int crs_wkt(const std::string& crs, std::string& wkt, std::string& AMESSAGE) {
  clear_caught();
  OGRSpatialReference srs;
  char* text = nullptr;
  // The definition is exported as WKT2_2019 text and handed on to the GeoTIFF and GeoPackage
  // writers.
  const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
  if (srs.SetFromUserInput(crs.c_str()) != OGRERR_NONE ||
      srs.exportToWkt(&text, options) != OGRERR_NONE) {
    CPLFree(text);
    AMESSAGE = "The coordinate reference system \"" + crs +
               "\" supplied on the command line is not one GDAL knows";
    if (caught().failed && !caught().message.empty()) AMESSAGE += ": " + caught().message;
    if (AMESSAGE.back() != '.') AMESSAGE += '.';
    return 1;
  }
  wkt = text;
  CPLFree(text);
  return 0;
}

int write_geotiff(const std::string& file, const suite::CaseData& cd,
                  const std::vector<Band>& bands, const std::string& wkt,
                  const std::vector<std::pair<std::string, std::string>>& metadata,
                  std::string& AMESSAGE) {
  clear_caught();
  CPLStringList options;
  // Probabilities compress well: whole regions of 0 and 1.
  options.SetNameValue("COMPRESS", "DEFLATE");
  // Predictor 3 is GeoTIFF's floating-point predictor, matching the Float32 bands.
  options.SetNameValue("PREDICTOR", "3");
  GDALDatasetUniquePtr ds(driver("GTiff")->Create(
      file.c_str(), cd.NCOL, cd.NROW, static_cast<int>(bands.size()), GDT_Float32, options.List()));
  if (!ds) {
    AMESSAGE = cannot_write(file);
    return 1;
  }
  set_grid(*ds, cd);
  if (!wkt.empty()) {
    const OGRSpatialReference srs = spatial_reference(wkt);
    ds->SetSpatialRef(&srs);
  }
  for (const auto& [name, value] : metadata) ds->SetMetadataItem(name.c_str(), value.c_str());
  for (std::size_t b = 0; b < bands.size(); ++b) {
    // GDAL numbers bands from 1.
    GDALRasterBand* band = ds->GetRasterBand(static_cast<int>(b) + 1);
    band->SetNoDataValue(kNoData);
    band->SetDescription(bands[b].description.c_str());
    // RasterIO takes a non-const buffer, but GF_Write only reads from it.
    if (band->RasterIO(GF_Write, 0, 0, cd.NCOL, cd.NROW, const_cast<float*>(bands[b].values.data()),
                       cd.NCOL, cd.NROW, GDT_Float32, 0, 0, nullptr) != CE_None) {
      // A failed write stops the loop; the handler has recorded the failure, and the check after
      // closing reports it.
      break;
    }
  }
  // Closing writes what is still cached; a full disk shows there at the
  // latest.
  ds.reset();
  if (caught().failed) {
    AMESSAGE = cannot_write(file);
    // The unfinished GeoTIFF is removed so that no partial file remains.
    unlink(file.c_str());
    return 1;
  }
  return 0;
}

// done is set only by a successful close; until then, the destructor treats the file as
// unfinished.
struct ZoneFile::State {
  std::string file;
  int ncol = 0, nrow = 0;
  GDALDatasetUniquePtr gpkg;
  OGRLayer* layer = nullptr;
  // Scratch: a raster of the zone's cells and the polygons dissolved from it.
  GDALDatasetUniquePtr cells;
  GDALDatasetUniquePtr pieces;
  bool has_crs = false;
  bool done = false;
};

ZoneFile::ZoneFile() : s_(std::make_unique<State>()) {}

ZoneFile::~ZoneFile() {
  // There is nothing to remove when open was never called or when close succeeded.
  if (s_->file.empty() || s_->done) return;
  // The dataset is closed before unlinking, and the suffixes name SQLite's journal, WAL and
  // shared-memory files, which a GeoPackage may leave beside itself.
  s_->layer = nullptr;
  s_->gpkg.reset();
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    unlink((s_->file + suffix).c_str());
  }
}

int ZoneFile::open(const std::string& file, const suite::CaseData& cd, const std::string& wkt,
                   std::string& AMESSAGE) {
  clear_caught();
  s_->file = file;
  s_->ncol = cd.NCOL;
  s_->nrow = cd.NROW;
  s_->has_crs = !wkt.empty();
  // A GeoPackage is a database: an old one of the name would be added to.
  unlink(file.c_str());
  // This dataset is vector-only, hence the sizes and band count of 0 and GDT_Unknown.
  s_->gpkg.reset(driver("GPKG")->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!s_->gpkg) {
    AMESSAGE = cannot_write(file);
    return 1;
  }
  OGRSpatialReference srs;
  if (!wkt.empty()) srs = spatial_reference(wkt);
  CPLStringList options;
  options.SetNameValue("FID", "fid");
  options.SetNameValue("GEOMETRY_NAME", "geom");
  options.SetNameValue("DESCRIPTION", "capture zones: the cells of at least a probability level");
  s_->layer = s_->gpkg->CreateLayer("capture_zones", wkt.empty() ? nullptr : &srs, wkbMultiPolygon,
                                    options.List());
  bool ok = s_->layer != nullptr;
  const struct {
    const char* name;
    OGRFieldType type;
  } fields[] = {{"threshold", OFTReal},  {"level", OFTReal},           {"kind", OFTString},
                {"confidence", OFTReal}, {"realizations", OFTInteger}, {"cells", OFTInteger64},
                {"area", OFTReal}};
  for (const auto& f : fields) {
    if (!ok) break;
    OGRFieldDefn defn(f.name, f.type);
    ok = s_->layer->CreateField(&defn) == OGRERR_NONE;
  }
  // Every feature added goes into this one transaction, which close commits.
  ok = ok && s_->gpkg->StartTransaction() == OGRERR_NONE;

  s_->cells.reset(driver("MEM")->Create("", cd.NCOL, cd.NROW, 1, GDT_Byte, nullptr));
  // Memory here is the in-memory vector driver registered by RegisterOGRMEM, not the MEM raster
  // driver above.
  s_->pieces.reset(driver("Memory")->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  ok = ok && s_->cells && s_->pieces;
  // The scratch raster gets the case grid's transform, so the polygons come out in grid
  // coordinates.
  if (ok) set_grid(*s_->cells, cd);
  if (!ok || caught().failed) {
    // A null dataset without a GDAL report is taken as a lack of memory.
    AMESSAGE = caught().failed ? cannot_write(file) : "Memory allocation error.";
    return 1;
  }
  return 0;
}

int ZoneFile::add(const ZoneAttributes& z, const std::vector<uint8_t>& inside,
                  std::string& AMESSAGE) {
  clear_caught();
  GDALRasterBand* band = s_->cells->GetRasterBand(1);
  bool ok = band->RasterIO(GF_Write, 0, 0, s_->ncol, s_->nrow, const_cast<uint8_t*>(inside.data()),
                           s_->ncol, s_->nrow, GDT_Byte, 0, 0, nullptr) == CE_None;
  // A fresh layer for each zone's pieces; the band is its own mask, so only
  // the cells inside become polygons.
  while (ok && s_->pieces->GetLayerCount() > 0) ok = s_->pieces->DeleteLayer(0) == OGRERR_NONE;
  OGRLayer* pieces = ok ? s_->pieces->CreateLayer("pieces", nullptr, wkbPolygon, nullptr) : nullptr;
  OGRFieldDefn value("value", OFTInteger);
  ok = pieces != nullptr && pieces->CreateField(&value) == OGRERR_NONE &&
       GDALPolygonize(band, band, pieces, 0, nullptr, nullptr, nullptr) == CE_None;
  auto outline = std::make_unique<OGRMultiPolygon>();
  if (ok) {
    pieces->ResetReading();
    // StealGeometry hands each polygon over to the multipolygon. A zone with no cells yields an
    // empty multipolygon, which is still written as a feature with cells 0.
    for (auto& piece : pieces) outline->addGeometryDirectly(piece->StealGeometry());
  }
  OGRFeature feature(s_->layer->GetLayerDefn());
  feature.SetField("threshold", z.threshold);
  feature.SetField("level", z.level);
  feature.SetField("kind", z.kind.c_str());
  feature.SetField("confidence", z.confidence);
  feature.SetField("realizations", z.realizations);
  feature.SetField("cells", static_cast<GIntBig>(z.cells));
  feature.SetField("area", z.area);
  // The feature takes ownership of the geometry, so release stops outline from freeing it.
  feature.SetGeometryDirectly(outline.release());
  ok = ok && s_->layer->CreateFeature(&feature) == OGRERR_NONE;
  if (!ok || caught().failed) {
    AMESSAGE = cannot_write(s_->file);
    return 1;
  }
  return 0;
}

int ZoneFile::close(std::string& AMESSAGE) {
  clear_caught();
  // This commits in one step every feature added since open.
  bool committed = s_->gpkg->CommitTransaction() == OGRERR_NONE;
  // A layer created without a reference system is recorded as "Undefined
  // geographic SRS" (srs_id 0), which a GIS takes for degrees; the grid's
  // coordinates are lengths, so it goes to the undefined Cartesian one.
  if (committed && !s_->has_crs) {
    for (const char* table : {"gpkg_geometry_columns", "gpkg_contents"}) {
      const std::string sql =
          std::string("UPDATE ") + table + " SET srs_id = -1 WHERE table_name = 'capture_zones'";
      s_->gpkg->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    }
  }
  s_->layer = nullptr;
  // Resetting the dataset closes the file. Only after that is done set, so a failed commit leaves
  // the file for the destructor to remove.
  s_->gpkg.reset();
  if (!committed || caught().failed) {
    AMESSAGE = cannot_write(s_->file);
    return 1;
  }
  s_->done = true;
  return 0;
}

}  // namespace zonestats
