// The model's class dictionary: linear probing over a power-of-two table of
// class indices, at most half full, keyed by the names the model already
// holds. A map of strings would hold a second copy of every name in a node of
// its own: about 70 bytes a class, as much as a model of ten weights a class
// spends on its weights.
#include <functional>

#include "model/model_store.h"

namespace ostra {

namespace {

size_t slotOf(std::string_view name, size_t mask) {
  return std::hash<std::string_view>()(name) & mask;
}

}  // namespace

void StaticModel::index_names() {
  size_t size = 1;
  while (size < 2 * label_name_list.size()) size *= 2;
  name_slots.assign(size, -1);
  distinct_names = 0;
  const size_t mask = size - 1;
  for (size_t c = 0; c < label_name_list.size(); ++c) {
    const std::string& name = label_name_list[c];
    size_t s = slotOf(name, mask);
    while (name_slots[s] >= 0 && label_name_list[name_slots[s]] != name) s = (s + 1) & mask;
    if (name_slots[s] >= 0) continue;  // a repeated name keeps its first class
    name_slots[s] = static_cast<int32_t>(c);
    ++distinct_names;
  }
}

int StaticModel::class_of(std::string_view name) const {
  if (name_slots.empty()) return -1;
  const size_t mask = name_slots.size() - 1;
  for (size_t s = slotOf(name, mask); name_slots[s] >= 0; s = (s + 1) & mask)
    if (label_name_list[name_slots[s]] == name) return name_slots[s];
  return -1;
}

}  // namespace ostra
