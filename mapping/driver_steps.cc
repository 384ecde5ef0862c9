/*
 * Shared steps of the mapping drivers: reading the first free-format number of an argument,
 * reading the case file, and writing a grid shapefile and then listing its three files. The case
 * and shapefile steps return 0, or 1 with the reason left in AMESSAGE, so a driver can stop at the
 * first step that fails.
 */
#include "mapping/driver_steps.h"

#include "common/console.h"
#include "mapping/shapefile.h"
#include "mapping/shpbytes.h"

namespace suite {

bool first_item_int(std::string_view arg, int32_t& value) {
  const std::string_view item = first_free_item(arg);
  // A missing item fails before conversion, and only a zero return from the reader counts as
  // success.
  return !item.empty() && INTREAD(item, value) == 0;
}

bool first_item_real(std::string_view arg, double& value) {
  const std::string_view item = first_free_item(arg);
  return !item.empty() && DREALREAD(item, value) == 0;
}

int read_case_step(const std::string& casefile, CaseData& cd, std::string& AMESSAGE) {
  if (read_case_file(casefile, cd, AMESSAGE) != 0) return 1;
  say();
  return 0;
}

int write_shapefile_step(const CaseData& cd, int32_t NSETS, const double* values,
                         const std::vector<std::string>& labels, std::string_view shapefilebase,
                         bool blank_line_first, std::string& AMESSAGE) {
  // A name like "a.shp.shp" becomes "a.shp" here and then "a" inside the writer.
  const std::string FILEBASE = strip_shp_argument(shapefilebase);
  if (CREATE_SHAPEFILE(cd.NCOL, cd.NROW, NSETS, cd.GRID_XLEFT, cd.GRID_YTOP, cd.GRID_CELL_WIDTH,
                       cd.IDOMAIN.data(), values, labels, FILEBASE) != 0) {
    AMESSAGE = "Error encountered in writing shapefile.";
    return 1;
  }
  if (blank_line_first) say();
  // The base is derived again in the same way as the writer's, so the names printed match the
  // files written.
  const std::string base = strip_shapefile_extension(FILEBASE);
  for (const char* ext : {".shp", ".shx", ".dbf"}) print_written_ok(base + ext);
  return 0;
}

}  // namespace suite
