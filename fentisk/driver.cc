#include "fentisk/driver.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/casefile.h"
#include "common/console.h"
#include "common/output_file.h"
#include "fentisk/csv_writer.h"
#include "fields/generate.h"
#include "fields/random.h"

namespace fentisk {

namespace {

// Longest delfile word, realization count and seed the command line may carry.
constexpr std::size_t kWordCapacity = 20;

void print_usage() {
  suite::say(" FENTISK is run using the command: ");
  suite::say(" FENTISK casefile csvfile delfile nreal [iseed]");
  suite::say();
  suite::say(" where");
  suite::say();
  suite::say("    casefile is a case file written by QUORLAN,");
  suite::say("    csvfile  is a stochastic CSV file written by this program,");
  suite::say("    delfile  is \"delcsv\" or \"nodelcsv\",");
  suite::say("    nreal    is the number of realizations to generate, and");
  suite::say("    iseed    is an optional integer random number seed.");
}

enum class FreeInteger { value, absent, invalid };

// A free-format integer: leading blanks are skipped and the number ends at a
// blank, a comma or a slash; what follows is not read. A field that ends
// before any digit holds no value.
FreeInteger read_free_integer(std::string_view text, int& value) {
  const std::string_view item = suite::first_free_item(text);
  if (item.empty()) return FreeInteger::absent;
  return suite::INTREAD(item, value) == 0 ? FreeInteger::value : FreeInteger::invalid;
}

struct CommandLine {
  std::string casefile;
  std::string csvfile;
  bool replace = false;
  int NREAL = 0;
  long long ISEED = fields::kDefaultSeed;
};

// False when the usage text is due.
bool parse_command_line(int argc, char** argv, CommandLine& cl) {
  if (argc != 5 && argc != 6) return false;
  if (!suite::argument_fits(argv[1], suite::FILE_NAME_CAPACITY) ||
      !suite::argument_fits(argv[2], suite::FILE_NAME_CAPACITY) ||
      !suite::argument_fits(argv[3], kWordCapacity)) {
    return false;
  }
  cl.casefile = suite::trim_right(argv[1]);
  cl.csvfile = suite::trim_right(argv[2]);

  std::string word(suite::trim_right(argv[3]));
  suite::LOWCASE(word);
  if (word == "delcsv" || word == "delfile") {
    cl.replace = true;
  } else if (word == "nodelcsv" || word == "nodelfile") {
    cl.replace = false;
  } else {
    return false;
  }

  if (!suite::argument_fits(argv[4], kWordCapacity) ||
      read_free_integer(argv[4], cl.NREAL) != FreeInteger::value) {
    return false;
  }
  if (argc == 6) {
    if (!suite::argument_fits(argv[5], kWordCapacity)) return false;
    int seed = fields::kDefaultSeed;
    if (read_free_integer(argv[5], seed) == FreeInteger::invalid) return false;
    // The magnitude of the most negative seed, 2^31, is kept as it is rather
    // than left to overflow back to a negative number.
    cl.ISEED = std::llabs(static_cast<long long>(seed));
  }
  return true;
}

// Any directory entry of that name, a dangling link included.
bool name_exists(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0;
}

int run_generator(const CommandLine& cl) {
  if (cl.NREAL < 1) {
    return suite::report_error("NREAL supplied on the command line must be 1 or greater.");
  }
  if (!cl.replace && name_exists(cl.csvfile)) {
    return suite::report_error("Cannot proceed with execution. File " + cl.csvfile +
                               " aready exists.");
  }

  std::string AMESSAGE;
  suite::CaseData cd;
  if (suite::read_case_file(cl.casefile, cd, AMESSAGE) != 0) return suite::report_error(AMESSAGE);

  suite::FilePtr csv = suite::open_file(cl.csvfile, "wb");
  if (!csv) return suite::report_error("Cannot write to file " + cl.csvfile + ".");

  suite::say();
  suite::say(" - generating stochastic fields...");
  const int threads = fields::default_thread_count();
  fields::GenerateOptions options;
  options.threads = threads;
  fields::Realizations rz;
  if (fields::generate_realizations(cd, cl.NREAL, cl.ISEED, options, rz, AMESSAGE) != 0) {
    return suite::report_error(AMESSAGE);
  }

  suite::say();
  suite::say(" - writing file " + cl.csvfile + "...");
  if (write_csv(csv.get(), cl.csvfile, cd, rz, threads, AMESSAGE) != 0) {
    return suite::report_error(AMESSAGE);
  }
  if (!suite::close_checked(csv)) {
    return suite::report_error("Cannot write to file " + cl.csvfile + ".");
  }
  suite::print_written_ok(cl.csvfile);
  return 0;
}

}  // namespace

int run(int argc, char** argv) {
  suite::print_banner("FENTISK");
  CommandLine cl;
  if (!parse_command_line(argc, argv, cl)) {
    print_usage();
    return 0;
  }
  return run_generator(cl);
}

}  // namespace fentisk
