// The labels of a test file and of the training files that weigh them (the
// propensity file, a label counts file) in one numbering, joined by name.
// Each file is read into a class dictionary of its own, in any order and on
// any thread; the joint numbering is fixed by the join alone: the propensity
// file's classes, then the counts file's names it lacks, then the test
// file's names neither holds, each in order of first appearance. So no
// metric depends on which file was read first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/class_dictionary.h"

namespace ostra {

class LabelJoin {
 public:
  // Joins a training file's classes (added before any test name): the
  // result's entry j is the count of joint label j, 0 for the joint labels
  // the file does not count.
  std::vector<int64_t> add_counts(const ClassDictionary& classes,
                                  const std::vector<int64_t>& count);

  // Joins the test file's next classes: names are the ones its dictionary
  // gained since the last call, in class order.
  void add_test_names(const std::vector<std::string>& names);

  // Rewrites labels (a block's, read with the test file's dictionary) into
  // joint ids; every class they hold must have been added.
  void to_joint(std::vector<std::vector<int>>& labels) const;

  // The joint label id of a name, -1 for a name no file holds.
  int find(const std::string& name) const { return joint_.find(name); }

  // Entry j is the name of joint label j.
  const std::vector<std::string>& names() const { return joint_.names; }

 private:
  ClassDictionary joint_;
  std::vector<int> of_test_;  // test class -> joint label
};

}  // namespace ostra
