// The readable model export: writes a loaded model as a readable text model.
//
//   nr_class K
//   label n0 n1 ... (a blank after every name)
//   nr_feature D
//   K 0:w 1:w ... (K-1):w      feature 0, dense over all classes, zeros included
//   m c:w c:w ...              features 1 .. D-1, sparse, in the model's order
// Every token of the label and feature lines is followed by a blank; weights
// use the stream's default six significant digits.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "model_store.h"
#include "output_file.h"

namespace ostra {

namespace {

void reportFailure(const char* name, const char* reason) {
  std::cerr << "the readable model could not be written to \"" << name << "\": " << reason
            << std::endl;
}

// Why the export failed, for reportFailure: the system's reason where the
// file cannot be made or renamed, "write error" where its text cannot be
// written.
struct ExportFailure {
  const char* reason;
};

void word_failure(const OutputFailure& f) {
  const bool writing = f.step == OutputStep::write || f.step == OutputStep::close;
  throw ExportFailure{writing ? "write error" : std::strerror(f.err)};
}

// The text, and the progress line on standard error.
void writeText(const StaticModel& m, std::ostream& out) {
  out << "nr_class " << m.K << std::endl;
  out << "label ";
  for (const std::string& n : m.label_name_list) out << n << ' ';
  out << std::endl;
  out << "nr_feature " << m.D << std::endl;

  // A model without features has no list 0 to read; the bias line is left out
  // so that the file loads back as the same model.
  if (m.D > 0) {
    // The list of feature 0 holds its classes in file order; the line needs
    // them in class order with zeros for the classes it lacks.
    std::vector<double> bias(m.K > 0 ? m.K : 0, 0.0);
    for (const auto& [c, v] : m.w[0])
      if (c >= 0 && c < m.K) bias[c] = v;
    out << m.K << ' ';
    for (int c = 0; c < m.K; ++c) out << c << ':' << bias[c] << ' ';
    out << std::endl;
  }
  const int step = m.D >= 100 ? m.D / 100 : 1;
  for (int j = 1; j < m.D; ++j) {
    out << m.w[j].size() << ' ';
    for (const auto& [c, v] : m.w[j]) out << c << ':' << v << ' ';
    out << std::endl;
    if (j % step == 0) std::cerr << '.';
  }
  std::cerr << std::endl;
}

}  // namespace

// The text goes to a temporary file that is renamed over name at the end: an
// existing symbolic link of that name is replaced rather than followed, and
// a failed export leaves no cut file behind. A write error (a full disk) is
// reported once the progress line is complete.
void StaticModel::writeModel(const char* name) const {
  const std::string target(name);
  struct stat st;
  if (target.empty()) {
    reportFailure(name, std::strerror(ENOENT));
    return;
  }
  if (target.back() == '/' || (stat(name, &st) == 0 && S_ISDIR(st.st_mode))) {
    reportFailure(name, std::strerror(EISDIR));
    return;
  }
  OutputOptions options;
  options.write_errors_at_commit = true;
  options.wording = word_failure;
  try {
    OutputFile file(target, options);
    writeText(*this, file.stream());
    file.commit();
  } catch (const ExportFailure& f) {
    reportFailure(name, f.reason);
  }
}

}  // namespace ostra
