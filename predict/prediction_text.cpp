// The text of one instance's predictions; see prediction_text.h.
#include "predict/prediction_text.h"

#include <charconv>

namespace ostra {

namespace {

// Writes as printf's %g would in the C locale: 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
// Six digits with sign, point and exponent fit easily in 32 characters. to_chars adds no
// terminating zero, so the end comes from res.ptr.
void appendScore(std::string& out, double v) {
  char number[32];
  const auto res = std::to_chars(number, number + sizeof number, v, std::chars_format::general, 6);
  out.append(number, res.ptr);
}

}  // namespace

// Each cls is used as an index without a check, so class_text must cover every class in top. An
// empty top appends nothing.
void append_prediction_line(std::string& out, const std::vector<ScoredClass>& top,
                            const std::vector<std::string>& class_text) {
  for (size_t r = 0; r < top.size(); ++r) {
    if (r > 0) out.push_back(' ');
    out.append(class_text[top[r].cls]);
    out.push_back(':');
    appendScore(out, top[r].score);
  }
}

void append_explanation(std::string& out, const std::vector<Contribution>& items,
                        const std::vector<std::string>* feature_names) {
  out.push_back('\t');
  char number[16];
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(number, std::to_chars(number, number + sizeof number, items[i].feature).ptr);
    out.push_back(':');
    appendScore(out, items[i].value);
    // With three names, feature 2 gets its name and feature 3 is written as number and value only.
    if (feature_names != nullptr && static_cast<size_t>(items[i].feature) < feature_names->size()) {
      out.push_back(':');
      out.append((*feature_names)[items[i].feature]);
    }
  }
}

}  // namespace ostra
