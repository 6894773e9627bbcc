// The readable model export (the format is in readable_export.h). Every
// token of the label and feature lines is followed by a blank.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "io/error.h"
#include "io/output_file.h"
#include "model/readable_export.h"

namespace ostra {

namespace {

[[noreturn]] void refuse_name(const std::string& name, const char* reason) {
  refuse(InputErrorKind::file, "", "the readable model could not be written to \"{}\": {}", name,
         reason);
}

// The system's reason where the file cannot be made or renamed, "write
// error" where its text cannot be written.
void word_failure(const OutputFailure& f) {
  const bool writing = f.step == OutputStep::write || f.step == OutputStep::close;
  refuse_name(f.path, writing ? "write error" : std::strerror(f.err));
}

// The text, and the progress dots on the error stream.
void write_text(const StaticModel& model, std::ostream& out) {
  const int K = model.K, D = model.D;
  const FeatureLists& w = model.w;
  out << "nr_class " << K << std::endl;
  out << "label ";
  for (const std::string& n : model.label_name_list) out << n << ' ';
  out << std::endl;
  out << "nr_feature " << D << std::endl;

  // A model without features has no list 0 to read; the bias line is left out
  // so that the file loads back as the same model.
  if (D > 0) {
    // The list of feature 0 holds its classes in file order; the line needs
    // them in class order with zeros for the classes it lacks.
    std::vector<double> bias(K > 0 ? K : 0, 0.0);
    for (const auto& [c, v] : w[0])
      if (c >= 0 && c < K) bias[c] = v;
    out << K << ' ';
    for (int c = 0; c < K; ++c) out << c << ':' << bias[c] << ' ';
    out << std::endl;
  }
  const int step = D >= 100 ? D / 100 : 1;
  for (int j = 1; j < D; ++j) {
    out << w[j].size() << ' ';
    for (const auto& [c, v] : w[j]) out << c << ':' << v << ' ';
    out << std::endl;
    if (j % step == 0) std::cerr << '.';
  }
  std::cerr << std::endl;
}

}  // namespace

// The text goes to a temporary file that is renamed over name at the end: an
// existing symbolic link of that name is replaced rather than followed, and
// a failed export leaves no cut file behind. A write error (a full disk) is
// raised once the progress line is complete.
void write_readable_model(const StaticModel& model, const std::string& name) {
  struct stat st;
  if (name.empty()) refuse_name(name, std::strerror(ENOENT));
  if (name.back() == '/' || (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    refuse_name(name, std::strerror(EISDIR));
  OutputOptions options;
  options.write_errors_at_commit = true;
  options.wording = word_failure;
  OutputFile file(name, options);
  write_text(model, file.stream());
  file.commit();
}

// The predictor's export reports a failure and goes on: the readable model
// is a by-product of its run, not its result.
void StaticModel::writeModel(const char* name) const {
  try {
    write_readable_model(*this, name);
  } catch (const InputError& e) {
    std::cerr << e.what() << std::endl;
  }
}

}  // namespace ostra
