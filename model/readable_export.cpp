// The readable model export (the format is in readable_export.h). Every
// token of the label and feature lines is followed by a blank.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "input_error.h"
#include "readable_export.h"
#include "temporary_file.h"

namespace ostra {

namespace {

[[noreturn]] void fail(const std::string& name, const char* reason) {
  throw InputError(InputErrorKind::file,
                   "the readable model could not be written to \"" + name + "\": " + reason);
}

// Creates an empty file beside name for the export to fill and returns its
// path; "" (with errno set) when none can be made. The file gets the
// permissions of any new file of this process, not mkstemp's private ones.
std::string createTemporaryBeside(const std::string& name) {
  std::string path = name + ".tmp-XXXXXX";
  const int fd = create_temporary_file(path);
  if (fd < 0) return "";
  close(fd);
  return path;
}

}  // namespace

// The text goes to a temporary file that is renamed over name at the end: an
// existing symbolic link of that name is replaced rather than followed, and
// a failed export leaves no cut file behind.
void write_readable_model(const StaticModel& model, const std::string& name) {
  const int K = model.K, D = model.D;
  const FeatureLists& w = model.w;
  struct stat st;
  if (name.empty()) fail(name, std::strerror(ENOENT));
  if (name.back() == '/' || (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    fail(name, std::strerror(EISDIR));
  const std::string temporary = createTemporaryBeside(name);
  if (temporary.empty()) fail(name, std::strerror(errno));
  std::ofstream out(temporary, std::ios::out | std::ios::trunc);
  if (!out) {
    const int err = errno;
    unlink(temporary.c_str());
    fail(name, std::strerror(err));
  }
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
  out.close();
  // A full disk shows only here.
  if (!out) {
    unlink(temporary.c_str());
    fail(name, "write error");
  }
  if (std::rename(temporary.c_str(), name.c_str()) != 0) {
    const int err = errno;
    unlink(temporary.c_str());
    fail(name, std::strerror(err));
  }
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
