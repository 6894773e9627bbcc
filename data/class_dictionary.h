// A class dictionary: the label names of what was read into it, numbered
// 0, 1, ... in order of first appearance, and the feature bound D of the
// rows read with it. Each reader of a data set can hold its own, so that
// two files read in either order (or at once, on two threads) give each
// the same numbering; results of two dictionaries are joined by name.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace ostra {

struct ClassDictionary {
  // One more than the largest feature index read into this dictionary;
  // never decreases. -1 before the first read.
  int D = -1;
  // The number of classes, names.size() after any read or intern; -1
  // before the first read.
  int K = -1;
  // Entry i is the name of class i.
  std::vector<std::string> names;
  // Name to class index.
  std::unordered_map<std::string, int> index;

  // The class of name, added as class K when new.
  int intern(const std::string& name) {
    const auto [it, added] = index.emplace(name, static_cast<int>(names.size()));
    if (added) names.push_back(name);
    K = static_cast<int>(names.size());
    return it->second;
  }

  // The class of name; -1 when the dictionary does not hold it.
  int find(const std::string& name) const {
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
  }
};

}  // namespace ostra
