// The readable text model: the header, then one line per feature, "m c:w c:w
// ...", read into the store list by list. Every entry is checked: its form,
// its class against K, its weight for a finite number, and no class twice in
// one feature.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "model/load_header.h"
#include "data/text_split.h"

namespace ostra {

namespace loader {

StaticModel readTextModel(const std::string& path) {
  StaticModel model;
  WordReader in(path);
  readHeader(in, model);
  checkFeatureCount(in, model, true);
  std::vector<int> last_feature(model.K, -1);  // class -> last feature it was seen on
  const int step = model.D >= 100 ? model.D / 100 : 1;
  std::vector<ClassWeight> list;  // the current feature's entries
  for (int j = 0; j < model.D; ++j) {
    if (j % step == 0) std::cerr << '.';
    const std::string what = "entry count of feature " + std::to_string(j);
    const int m = in.count(what);
    // Every entry holds at least its ':' and a separator.
    if (2LL * m - 1 > in.remaining())
      fail(in.where(), "feature " + std::to_string(j) + " announces " + std::to_string(m) +
                           " entries, more than the " + std::to_string(in.remaining()) +
                           " remaining bytes can hold");
    list.resize(m);
    for (int i = 0; i < m; ++i) {
      if (!in.next())
        fail(in.file, "file ends in feature " + std::to_string(j) + " after " + std::to_string(i) +
                          " of " + std::to_string(m) + " entries");
      const std::vector<std::string> piece = split(in.word, ':');
      if (in.word.find(':') == std::string::npos)
        fail(in.where(), "entry " + quoted(in.word) + " has no \":\"");
      if (piece.size() != 2) fail(in.where(), "entry " + quoted(in.word) + " is not class:weight");
      errno = 0;
      char* end = nullptr;
      const long c = std::strtol(piece[0].c_str(), &end, 10);
      if (end == piece[0].c_str() || *end != '\0' || errno == ERANGE)
        fail(in.where(), "entry " + quoted(in.word) + ": class index is not an integer");
      if (c < 0 || c >= model.K)
        fail(in.where(), "entry " + quoted(in.word) + ": class index outside 0.." +
                             std::to_string(model.K - 1));
      const double v = std::strtod(piece[1].c_str(), &end);
      if (end == piece[1].c_str() || *end != '\0')
        fail(in.where(), "entry " + quoted(in.word) + ": weight is not a number");
      if (!std::isfinite(v))
        fail(in.where(), "entry " + quoted(in.word) + ": weight is not a finite number");
      if (last_feature[c] == j)
        fail(in.where(),
             "class " + std::to_string(c) + " occurs twice in feature " + std::to_string(j));
      last_feature[c] = j;
      list[i] = {static_cast<int>(c), v};
    }
    model.w.push_list(list);
  }
  std::cerr << std::endl;
  return model;
}

}  // namespace loader

}  // namespace ostra
