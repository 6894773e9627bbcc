// The text of one instance's predictions; see prediction_text.h.
#include "prediction_text.h"

#include <charconv>

namespace ostra {

void append_prediction_line(std::string& out, const std::vector<ScoredClass>& top,
                            const StaticModel& model, bool xc_format) {
  char number[32];
  for (size_t r = 0; r < top.size(); ++r) {
    if (r > 0) out.push_back(' ');
    if (xc_format) {
      const auto res = std::to_chars(number, number + sizeof number, top[r].cls);
      out.append(number, res.ptr);
    } else {
      out.append(model.label_name_list[top[r].cls]);
    }
    out.push_back(':');
    const auto res =
        std::to_chars(number, number + sizeof number, top[r].score, std::chars_format::general, 6);
    out.append(number, res.ptr);
  }
}

}  // namespace ostra
