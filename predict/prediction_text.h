// The text of one instance's predictions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "predict/scoring.h"

namespace ostra {

// Appends one prediction line (no newline): "text:score" pairs,
// blank-separated, text being class_text[class] (a name, or a label index
// for xc), scores in six significant digits.
void append_prediction_line(std::string& out, const std::vector<ScoredClass>& top,
                            const std::vector<std::string>& class_text);

// A feature's part in a class's score: its weight times the instance's value.
struct Contribution {
  int feature;
  double value;
};

// Appends the explanation field of one prediction: a tab, then blank-separated
// "feature:contribution" items, or "feature:contribution:name" with feature
// names (a name beyond feature_names is left out).
void append_explanation(std::string& out, const std::vector<Contribution>& items,
                        const std::vector<std::string>* feature_names);

}  // namespace ostra
