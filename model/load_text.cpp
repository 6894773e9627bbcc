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
      refuse(InputErrorKind::content, in.where(),
             "feature {} announces {} entries, more than the {} remaining bytes can hold", j, m,
             in.remaining());
    list.resize(m);
    for (int i = 0; i < m; ++i) {
      if (!in.next())
        refuse(InputErrorKind::content, in.file, "file ends in feature {} after {} of {} entries",
               j, i, m);
      const std::vector<std::string> piece = split(in.word, ':');
      if (in.word.find(':') == std::string::npos)
        refuse(InputErrorKind::content, in.where(), "entry \"{}\" has no \":\"", in.word);
      if (piece.size() != 2)
        refuse(InputErrorKind::content, in.where(), "entry \"{}\" is not class:weight", in.word);
      errno = 0;
      char* end = nullptr;
      const long c = std::strtol(piece[0].c_str(), &end, 10);
      if (end == piece[0].c_str() || *end != '\0' || errno == ERANGE)
        refuse(InputErrorKind::content, in.where(), "entry \"{}\": class index is not an integer",
               in.word);
      if (c < 0 || c >= model.K)
        refuse(InputErrorKind::content, in.where(), "entry \"{}\": class index outside 0..{}",
               in.word, model.K - 1);
      const double v = std::strtod(piece[1].c_str(), &end);
      if (end == piece[1].c_str() || *end != '\0')
        refuse(InputErrorKind::content, in.where(), "entry \"{}\": weight is not a number",
               in.word);
      if (!std::isfinite(v))
        refuse(InputErrorKind::content, in.where(), "entry \"{}\": weight is not a finite number",
               in.word);
      if (last_feature[c] == j)
        refuse(InputErrorKind::content, in.where(), "class {} occurs twice in feature {}", c, j);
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
