#include "ensemble/model_files.h"

#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/numfmt.h"
#include "quorlan/flow_writer.h"

namespace ensemble {

namespace {

// A whole file gathered in memory and written with one call: run folders are
// written thousands of times, and each file is small.
class TextFile {
 public:
  explicit TextFile(std::string name) : name_(std::move(name)) {}
  void line(std::string_view s) {
    text_.append(s);
    text_.push_back('\n');
  }
  char* room(std::size_t n) {
    used_ = text_.size();
    text_.resize(used_ + n);
    return text_.data() + used_;
  }
  void advance(char* end) { text_.resize(static_cast<std::size_t>(end - text_.data())); }
  int write(std::string& AMESSAGE) {
    suite::FilePtr f = suite::open_file(name_, "wb");
    bool ok = f && std::fwrite(text_.data(), 1, text_.size(), f.get()) == text_.size();
    ok = f && std::fclose(f.release()) == 0 && ok;
    if (!ok) {
      AMESSAGE = "Cannot write to file " + name_ + ".";
      return 1;
    }
    return 0;
  }

 private:
  std::string name_;
  std::string text_;
  std::size_t used_ = 0;
};

int write_array(const std::string& name, const std::vector<double>& values, std::string& AMESSAGE) {
  TextFile f(name);
  char* p = f.room(values.size() * (suite::kGenBufferSize + 1));
  for (double v : values) {
    p = suite::fmt_gen(p, v, 9);
    *p++ = '\n';
  }
  f.advance(p);
  return f.write(AMESSAGE);
}

// Boundary heads from this realization's vertex heads with the case's weights.
std::vector<double> boundary_heads(const suite::CaseData& cd, const double* heads) {
  std::vector<double> chd(static_cast<std::size_t>(cd.NCHD));
  for (int b = 0; b < cd.NCHD; ++b) {
    const int v = cd.CHDVERT[b];
    chd[b] = cd.BOUNDFAC1[b] * heads[v - 1] + cd.BOUNDFAC2[b] * heads[v];
  }
  return chd;
}

int write_chd(const std::string& name, const suite::CaseData& cd, const std::vector<double>& chd,
              std::string& AMESSAGE) {
  TextFile f(name);
  for (std::string_view l : {"BEGIN OPTIONS", "END OPTIONS", "", "BEGIN DIMENSIONS"}) f.line(l);
  f.line("  MAXBOUND  " + suite::int_text(cd.NCHD));
  for (std::string_view l : {"END DIMENSIONS", "", "BEGIN PERIOD 1"}) f.line(l);
  for (int b = 0; b < cd.NCHD; ++b) {
    char* p = f.room(128);
    for (long long v : {1, cd.CHDROW[b], cd.CHDCOL[b]}) {
      *p++ = ' ';
      *p++ = ' ';
      p = suite::fmt_int(p, v, 5);
    }
    *p++ = ' ';
    *p++ = ' ';
    p = suite::fmt_gen(p, chd[b], 9);
    *p++ = '\n';
    f.advance(p);
  }
  f.line("END PERIOD");
  return f.write(AMESSAGE);
}

int write_drain(const std::string& name, const suite::CaseData& cd, double drawdown, double k_well,
                std::string& AMESSAGE) {
  // The conductance formula is QUORLAN's, with the well cell's conductivity
  // of this realization in place of the background mean.
  suite::CaseData c;
  c.GRID_CELL_WIDTH = cd.GRID_CELL_WIDTH;
  c.WELL_DIAMETER = cd.WELL_DIAMETER;
  c.THICKNESS = cd.THICKNESS;
  c.K_BACK_MEAN = k_well;
  double DRN_COND = 0.0;
  if (quorlan::drain_conductance(c, DRN_COND, AMESSAGE) != 0) return 1;
  const double DRN_ELEV = cd.WELL_TOP_ELEV - drawdown;
  const std::string package = suite::text_of(cd.MODEL_NAME) + "_well.drn";
  TextFile f(name);
  for (std::string_view l : {"BEGIN OPTIONS", "  BOUNDNAMES"}) f.line(l);
  f.line("  OBS6 FILEIN " + package + ".obs");
  for (std::string_view l :
       {"END OPTIONS", "", "BEGIN DIMENSIONS", "  MAXBOUND  1", "END DIMENSIONS", "",
        "BEGIN PERIOD 1"}) {
    f.line(l);
  }
  f.line("    " + suite::int_w(1, 5) + " " + suite::int_w(cd.FEATURE_ROW, 5) + " " +
         suite::int_w(cd.FEATURE_COL, 5) + " " + suite::gen9(DRN_ELEV) + " " +
         suite::gen9(DRN_COND) + "   well");
  f.line("END PERIOD");
  return f.write(AMESSAGE);
}

}  // namespace

std::string particle_model_name(const suite::CaseData& cd) {
  return suite::text_of(cd.MODEL_NAME) + "_part";
}

std::string track_file_name(const suite::CaseData& cd) { return particle_model_name(cd) + ".bin"; }

std::string flow_obs_file_name(const suite::CaseData& cd) {
  return suite::text_of(cd.MODEL_NAME) +
         (cd.MODEL_TYPE == 's' ? "_spring.chd.obs.csv" : "_well.drn.obs.csv");
}

std::vector<TemplateFile> template_files(const suite::CaseData& cd) {
  const std::string model = suite::text_of(cd.MODEL_NAME);
  const std::string prt = particle_model_name(cd);
  std::vector<TemplateFile> files = {{"mfsim.nam.part", "mfsim.nam"}};
  for (const char* suffix : {".tdis", ".ims", ".ems", ".exg", ".nam", ".dis", "_idomain.inf",
                             ".npf", ".ic", ".oc", ".mip", ".prp"}) {
    files.push_back({model + suffix, model + suffix});
  }
  files.push_back({prt + ".nam", prt + ".nam"});
  files.push_back({prt + ".oc", prt + ".oc"});
  if (cd.MODEL_TYPE == 's') {
    files.push_back({model + "_spring.chd", model + "_spring.chd"});
    files.push_back({model + "_spring.chd.obs", model + "_spring.chd.obs"});
  } else {
    files.push_back({model + "_well.drn.obs", model + "_well.drn.obs"});
  }
  return files;
}

std::string particle_output_control(const suite::CaseData& cd, Tracks tracks) {
  std::string s = "BEGIN OPTIONS\n  TRACK FILEOUT " + track_file_name(cd) + "\n";
  if (tracks == Tracks::all) s += "  TRACK_EXIT\n";
  s += "  TRACK_TERMINATE\nEND OPTIONS\n";
  return s;
}

int add_stop_travel_time(std::string& prp, double max_travel_time) {
  const std::size_t at = prp.find("END OPTIONS");
  if (at == std::string::npos || (at > 0 && prp[at - 1] != '\n')) return 1;
  prp.insert(at, "  STOPTRAVELTIME " + suite::gen9(max_travel_time) + "\n");
  return 0;
}

int write_realization_files(const std::string& folder, const suite::CaseData& cd,
                            const Manifest& m, const RealizationInputs& in,
                            std::string& AMESSAGE) {
  const std::string base = in_workdir(folder, suite::text_of(cd.MODEL_NAME));
  const std::size_t ncell = cd.IDOMAIN.size();
  const double* k = in.k(m);
  const double* por = in.porosity(m);

  // Conductivity and porosity: the realization's values in active cells,
  // QUORLAN's values (K_BACK_MEAN and 0) in the others.
  std::vector<double> work(ncell);
  std::size_t a = 0;
  double k_well = cd.K_BACK_MEAN;
  const std::size_t well = suite::cell_index(cd, cd.FEATURE_COL, cd.FEATURE_ROW);
  for (std::size_t n = 0; n < ncell; ++n) {
    if (cd.IDOMAIN[n] != 0) {
      if (n == well) k_well = k[a];
      work[n] = k[a++];
    } else {
      work[n] = cd.K_BACK_MEAN;
    }
  }
  if (write_array(base + "_k.ref", work, AMESSAGE) != 0) return 1;
  a = 0;
  for (std::size_t n = 0; n < ncell; ++n) work[n] = cd.IDOMAIN[n] != 0 ? por[a++] : 0.0;
  if (write_array(base + "_por.ref", work, AMESSAGE) != 0) return 1;

  // Starting heads: the mean of the distinct vertex heads in active cells,
  // the boundary heads in boundary cells, 0 elsewhere.
  const double* heads = in.heads();
  const std::vector<double> chd = boundary_heads(cd, heads);
  double sum = 0.0;
  for (int v = 1; v <= cd.NVERT - 1; ++v) sum += heads[v - 1];
  const double HEAD_AVG = sum / (cd.NVERT - 1);
  for (std::size_t n = 0; n < ncell; ++n) work[n] = cd.IDOMAIN[n] == 1 ? HEAD_AVG : 0.0;
  for (int b = 0; b < cd.NCHD; ++b) work[suite::cell_index(cd, cd.CHDCOL[b], cd.CHDROW[b])] = chd[b];
  if (write_array(base + "_init.ref", work, AMESSAGE) != 0) return 1;

  if (write_chd(base + ".chd", cd, chd, AMESSAGE) != 0) return 1;
  if (cd.MODEL_TYPE != 's') {
    if (write_drain(base + "_well.drn", cd, in.drawdown(m), k_well, AMESSAGE) != 0) return 1;
  }
  return 0;
}

RealizationInputs mean_inputs(const suite::CaseData& cd, const Manifest& m) {
  RealizationInputs in;
  in.values.assign(record_values(m), 0.0);
  for (int v = 0; v < m.NVERT; ++v) in.values[v] = cd.HEADMEAN[v];
  for (int a = 0; a < m.NACTIVE; ++a) {
    in.values[m.NVERT + a] = cd.K_BACK_MEAN;
    in.values[m.NVERT + m.NACTIVE + a] = cd.POR_BACK_MEAN;
  }
  in.values[m.NVERT + 2 * m.NACTIVE] =
      cd.MODEL_TYPE == 's' ? 0.0 : (cd.DRAWDOWN_MAX + cd.DRAWDOWN_MIN) * 0.5;
  in.values[m.NVERT + 2 * m.NACTIVE + 1] = suite::supplied(cd.FLOW_MEAN) ? cd.FLOW_MEAN : 0.0;
  return in;
}

}  // namespace ensemble
