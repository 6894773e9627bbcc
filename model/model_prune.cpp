#include "model_prune.h"

#include <cmath>
#include <vector>

namespace ostra {

StaticModel prune_model(const StaticModel& model, double threshold) {
  StaticModel pruned;
  pruned.D = model.D;
  pruned.K = model.K;
  pruned.label_name_list = model.label_name_list;
  pruned.index_names();
  std::vector<ClassWeight> kept;
  for (int j = 0; j < model.w.size(); ++j) {
    kept.clear();
    for (const ClassWeight cw : model.w[j])
      if (j == 0 || !(std::fabs(cw.weight) < threshold)) kept.push_back(cw);
    pruned.w.push_list(kept);
  }
  return pruned;
}

}  // namespace ostra
