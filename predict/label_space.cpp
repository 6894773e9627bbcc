// The data set's own label indices; see label_space.h.
#include "predict/label_space.h"

#include <charconv>
#include <stdexcept>

namespace ostra {

bool is_label_index(const std::string& name, int& index) {
  // Refusing leading zeros keeps name and index one to one: "0" passes, but "07" does not, as it
  // would share index 7 with "7".
  if (name.empty() || (name.size() > 1 && name[0] == '0')) return false;
  // Tested first because from_chars would accept a minus sign.
  for (const char ch : name)
    if (ch < '0' || ch > '9') return false;
  // Digits alone can still overflow an int; from_chars then reports an error and the name counts
  // as no index.
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
  return ec == std::errc() && end == name.data() + name.size();
}

std::string first_non_index(const std::vector<std::string>& names) {
  int index;
  for (const std::string& name : names)
    if (!is_label_index(name, index)) return name;
  return "";
}

std::vector<int> label_indices_of(const StaticModel& model) {
  std::vector<int> indices(model.K);
  // One name that is no index empties the whole result, so a caller never sees indices for only
  // some of the classes.
  for (int c = 0; c < model.K; ++c)
    if (!is_label_index(model.label_name_list[c], indices[c])) return {};
  return indices;
}

std::vector<std::string> class_texts(const StaticModel& model, const std::vector<int>& indices,
                                     bool xc_format, const std::vector<std::string>* label_names,
                                     const std::string& label_names_path) {
  std::vector<std::string> text(model.K);
  // Checked ahead of the loop, which reads indices[c] for every class once label_names is given.
  if (label_names != nullptr && indices.empty() && model.K > 0)
    throw std::runtime_error("--label-names " + label_names_path +
                             ": the model's class names are not all label indices (such as "
                             "ostraprep --from xc writes), so no line of the file names them");
  for (int c = 0; c < model.K; ++c) {
    if (xc_format) {
      text[c] = std::to_string(indices.empty() ? c : indices[c]);
    } else if (label_names != nullptr) {
      // Line i names index i, from 0: a file of 3 lines serves indices 0 to 2 and is refused for
      // 3. The cast is sound because is_label_index lets no negative value through.
      if (static_cast<size_t>(indices[c]) >= label_names->size())
        throw std::runtime_error(
            "--label-names " + label_names_path + " holds " + std::to_string(label_names->size()) +
            " lines, none for the model's label index " + std::to_string(indices[c]));
      text[c] = (*label_names)[indices[c]];
    } else {
      text[c] = model.label_name_list[c];
    }
  }
  return text;
}

}  // namespace ostra
