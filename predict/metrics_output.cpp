// The end of a prediction or evaluation run; see metrics_output.h.
#include "predict/metrics_output.h"

#include <stdexcept>

namespace ostra {

void print_metrics(std::ostream& out, const DataAndMetricOptions& o, const MetricSums& sums,
                   bool with_propensity, const FrequencyCounts* by_frequency,
                   const std::string& test) {
  FrequencyTable table;
  // Built before anything is printed, so that a refusal thrown by frequency_table does not follow
  // metric lines already written.
  if (by_frequency != nullptr) table = frequency_table(*by_frequency, test);
  if (o.json) {
    // The labelled test is repeated here because metric_values itself would return zeros; the text
    // path leaves it to print_metric_lines.
    print_evaluation_json(
        out, sums.labelled > 0 ? metric_values(sums, with_propensity) : std::vector<MetricValue>(),
        by_frequency != nullptr ? &table : nullptr);
    return;
  }
  print_metric_lines(out, sums, with_propensity);
  if (by_frequency == nullptr) return;
  out << '\n';
  print_frequency_table(out, table);
}

void refuse_other_label_space(const std::string& test, long test_labels,
                              const std::string& training, long training_labels) {
  // A negative count on either side means there is nothing to compare, so the pair passes; 0 is a
  // real count and is compared.
  if (test_labels >= 0 && training_labels >= 0 && test_labels != training_labels)
    throw std::runtime_error(test + ": its header gives L=" + std::to_string(test_labels) +
                             " labels, the training file " + training +
                             " L=" + std::to_string(training_labels) + ": not one label space");
}

}  // namespace ostra
