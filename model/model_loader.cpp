// The model loader: reads a binary model directory (load_dir.cpp) or a
// readable text model (load_text.cpp) into a StaticModel with per-feature
// (class, weight) lists in one store. What both share, the checked opening,
// the word reader and the header, is in load_header.cpp.
#include "model/load_header.h"
#include "model/model_store.h"

namespace ostra {

StaticModel readModel(const char* path, bool is_binary) {
  return is_binary ? loader::readModelDir(path) : loader::readTextModel(path);
}

}  // namespace ostra
