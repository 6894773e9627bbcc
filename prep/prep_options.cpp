/*
 * Turns the command line into a PrepOptions and derives from that the description of the input to
 * open. Options are collected in one walk over the arguments, and conflicts between them are
 * judged only afterwards, so their order does not matter. Refusals leave as exceptions, so a
 * caller that gets a PrepOptions back has a consistent one.
 */
#include <string>
#include <vector>

#include "cli/option_groups.h"
#include "cli/values.h"
#include "prep/prep.h"

namespace ostra {

const char* prep_usage() {
  return "Usage: ostraprep [options] input output\n"
         "Reads a data file and writes it in the data format of ostrafit and ostrascore\n"
         "(labels as names, features from index 1).\n"
         "options:\n"
         "--from text|xc : the input's format (default text)\n"
         "    text: our data format (also 1-based LIBSVM multi-label files)\n"
         "    xc: a header \"N D L\", then N lines of 0-based labels l1,l2,... and\n"
         "        0-based index:value features; labels are written as their\n"
         "        indices, features as index + 1\n"
         "--labels FILE : two-file form of xc: input holds the features (header \"N D\"),\n"
         "    FILE the labels (header \"N L\", index:value, values ignored)\n"
         "--tfidf : multiply feature j by idf_j = ln((1 + N) / (1 + df_j)) + 1\n"
         "--l2 : divide every instance by the L2 norm of its features (after --tfidf)\n"
         "--save FILE : write the fitted transform to FILE\n"
         "--apply FILE : apply a saved transform instead of fitting one\n"
         "-h, --help : this text\n";
}

// Carries over only what concerns reading. The fitting pass and the converting pass both call
// this, so they open the same input in the same form.
InputSpec input_of(const PrepOptions& options) {
  InputSpec input;
  input.form = options.from;
  input.path = options.input_path;
  input.labels_path = options.labels_path;
  return input;
}

PrepOptions parse_prep_cmd_line(int argc, char** argv) {
  PrepOptions o;
  cli::DataForm form;
  const std::vector<std::string> positional = cli::walk(argc, argv, [&](cli::Option& option) {
    // The format options go to a separate form first, because --from and --labels can only be
    // settled together, after the walk.
    if (cli::take_data_form(option, form)) return true;
    if (option.is("--tfidf"))
      o.tfidf = true;
    else if (option.is("--l2"))
      o.l2 = true;
    else if (option.is("--save"))
      o.save_path = option.value();
    else if (option.is("--apply"))
      o.apply_path = option.value();
    else
      return false;
    return true;
  });
  cli::expect_positional(positional, 2, "an input and an output file");
  o.input_path = positional[0];
  o.output_path = positional[1];
  // --labels alone implies the xc form.
  if (!form.labels_path.empty() && form.from_given && !form.from_xc)
    cli::refuse_usage("--labels reads the xc form; it cannot go with --from text");
  // With --labels L and no --from, from_xc is false but the labels path is set, so the form is Xc;
  // with neither option it is Text.
  o.from = form.from_xc || !form.labels_path.empty() ? InputForm::Xc : InputForm::Text;
  o.labels_path = form.labels_path;
  // An empty apply_path means that no transform is loaded, so the fitting options stay free to
  // use.
  if (!o.apply_path.empty() && (o.tfidf || o.l2 || !o.save_path.empty()))
    cli::refuse_usage(
        "--apply takes its steps from the transform file; "
        "it cannot go with --tfidf, --l2 or --save");
  // An argument given as "" still fills one of the two positions, so the count alone does not
  // catch it.
  if (o.input_path.empty() || o.output_path.empty()) cli::refuse_usage("empty file name");
  return o;
}

}  // namespace ostra
