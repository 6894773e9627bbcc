// The readable model export: writes a loaded model as a readable text model.
//
//   nr_class K
//   label n0 n1 ... (a blank after every name)
//   nr_feature D
//   K 0:w 1:w ... (K-1):w      feature 0, dense over all classes, zeros included
//   m c:w c:w ...              features 1 .. D-1, sparse, in the model's order
// Every token of the label and feature lines is followed by a blank; weights
// use the stream's default six significant digits.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "model_store.h"

namespace {

void reportFailure(const char* name, const char* reason) {
  std::cerr << "the readable model could not be written to \"" << name << "\": " << reason
            << std::endl;
}

}  // namespace

void StaticModel::writeModel(const char* name) const {
  std::ofstream out(name);
  if (!out) {
    reportFailure(name, std::strerror(errno));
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
  // A full disk shows only here; say so rather than leave a cut file unmentioned.
  if (!out) reportFailure(name, "write error");
}
