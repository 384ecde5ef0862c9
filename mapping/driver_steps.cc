#include "mapping/driver_steps.h"

#include "common/console.h"

namespace suite {

namespace {

std::string_view first_item(std::string_view arg) {
  std::size_t i = 0;
  while (i < arg.size() && (arg[i] == ' ' || arg[i] == '\t')) ++i;
  std::size_t j = i;
  while (j < arg.size() && arg[j] != ' ' && arg[j] != '\t' && arg[j] != ',' && arg[j] != '/') ++j;
  return arg.substr(i, j - i);
}

}  // namespace

bool first_item_int(std::string_view arg, int32_t& value) {
  const std::string_view item = first_item(arg);
  return !item.empty() && INTREAD(item, value) == 0;
}

bool first_item_real(std::string_view arg, double& value) {
  const std::string_view item = first_item(arg);
  return !item.empty() && DREALREAD(item, value) == 0;
}

int read_case_step(const std::string& casefile, CaseData& cd, std::string& AMESSAGE) {
  print_reading(casefile);
  FilePtr f = open_file(casefile, "rb");
  if (!f) {
    AMESSAGE = "Cannot open file " + casefile + ".";
    return 1;
  }
  if (READCASE(f.get(), casefile, cd, AMESSAGE) != 0) return 1;
  f.reset();
  print_read_ok(casefile);
  say();
  return 0;
}

void print_shapefile_written(std::string_view base) {
  for (const char* ext : {".shp", ".shx", ".dbf"}) print_written_ok(std::string(base) + ext);
}

}  // namespace suite
