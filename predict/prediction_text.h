// The text of one instance's predictions.
#pragma once

#include <string>
#include <vector>

#include "model_store.h"
#include "scoring.h"

namespace ostra {

// Appends one prediction line (no newline): "name:score" pairs of the model's
// class names, or "index:score" pairs for xc, blank-separated, scores in six
// significant digits.
void append_prediction_line(std::string& out, const std::vector<ScoredClass>& top,
                            const StaticModel& model, bool xc_format);

}  // namespace ostra
