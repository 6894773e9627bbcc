// The readable model export: a loaded model written as a readable text model
//
//   nr_class K
//   label n0 n1 ... (a blank after every name)
//   nr_feature D
//   K 0:w 1:w ... (K-1):w      feature 0, dense over all classes, zeros included
//   m c:w c:w ...              features 1 .. D-1, sparse, in the model's order
//
// with the stream's default six significant digits, and progress dots on the
// error stream. StaticModel::writeModel (model_store.h) is this export for
// the predictor, which reports a failure and goes on.
#pragma once

#include <string>

#include "model/model_store.h"

namespace ostra {

// Writes model to the file name through a temporary file beside it, renamed
// over name once complete. A failure throws an InputError of the file kind
// whose message is the one line "the readable model could not be written to
// "<name>": <reason>".
void write_readable_model(const StaticModel& model, const std::string& name);

}  // namespace ostra
