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
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "model_store.h"
#include "temporary_file.h"

namespace ostra {

namespace {

void reportFailure(const char* name, const char* reason) {
  std::cerr << "the readable model could not be written to \"" << name << "\": " << reason
            << std::endl;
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
  const std::string temporary = createTemporaryBeside(target);
  if (temporary.empty()) {
    reportFailure(name, std::strerror(errno));
    return;
  }
  std::ofstream out(temporary, std::ios::out | std::ios::trunc);
  if (!out) {
    const int err = errno;
    unlink(temporary.c_str());
    reportFailure(name, std::strerror(err));
    return;
  }
  out << "nr_class " << K << std::endl;
  out << "label ";
  for (const std::string& n : label_name_list) out << n << ' ';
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
    reportFailure(name, "write error");
    return;
  }
  if (std::rename(temporary.c_str(), name) != 0) {
    const int err = errno;
    unlink(temporary.c_str());
    reportFailure(name, std::strerror(err));
  }
}

}  // namespace ostra
