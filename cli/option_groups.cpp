/*
 * Handlers for groups of options that programs can share. Each take function stores the value of
 * an option it knows and returns false for others, so a caller can try several groups in turn.
 * check_data_form and settle_cut_offs compare options with each other, so they belong after the
 * whole command line is read.
 */
#include "cli/option_groups.h"

#include "cli/values.h"
#include "io/error.h"

namespace ostra::cli {

bool take_data_form(Option& option, DataForm& form) {
  if (option.is("--from")) {
    form.from_xc = choice(option.name(), option.value(), {"text", "xc"}) == 1;
    form.from_given = true;
  } else if (option.is("--labels")) {
    form.labels_path = option.value();
  } else {
    return false;
  }
  return true;
}

void check_data_form(const DataForm& form) {
  if (!form.labels_path.empty() && !form.from_xc)
    refuse(InputErrorKind::usage, "", "--labels is the two-file form of --from xc");
}

bool take_metric_option(Option& option, MetricOptions& metrics) {
  if (option.is("-a", "--at")) {
    metrics.at = cut_offs(option.name(), option.value());
  } else if (option.is("-p", "--propensity")) {
    metrics.propensity = option.value();
  } else if (option.is("--psp-a")) {
    metrics.psp_a = finite(option.name(), option.value());
  } else if (option.is("--psp-b")) {
    metrics.psp_b = finite(option.name(), option.value());
  } else {
    return false;
  }
  return true;
}

// A k of 0 means no upper limit. With no cut-offs given, k = 3 yields 1 and 3; given ones above k
// are refused, not dropped.
void settle_cut_offs(std::vector<int>& at, int k, bool k_given) {
  if (at.empty()) {
    for (int a : {1, 3, 5})
      if (k == 0 || a <= k) at.push_back(a);
    return;
  }
  for (int a : at)
    if (k > 0 && a > k)
      refuse(InputErrorKind::usage, "", "cut-off {} of --at is above -k {}{}", a, k,
             k_given ? "" : " (the default)");
}

// taken is a set of bits; an option whose bit is unset is treated as unknown.
bool take_names_file(Option& option, NamesFiles& names, int taken) {
  if ((taken & label_names) && option.is("--label-names"))
    names.label_names = option.value();
  else if ((taken & feature_names) && option.is("--feature-names"))
    names.feature_names = option.value();
  else
    return false;
  return true;
}

}  // namespace ostra::cli
