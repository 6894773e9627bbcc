#include <cstring>
#include <stdexcept>
#include <string>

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

InputSpec input_of(const PrepOptions& options) {
  InputSpec input;
  input.form = options.from;
  input.path = options.input_path;
  input.labels_path = options.labels_path;
  return input;
}

PrepOptions parse_prep_cmd_line(int argc, char** argv) {
  PrepOptions o;
  if (argc < 2) {
    o.help = true;
    return o;
  }
  auto wrong = [](const std::string& what) {
    return std::runtime_error("ostraprep: " + what + " (ostraprep -h lists the options)");
  };
  bool from_given = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    std::string name = argv[i];
    std::string value;
    bool has_value = false;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    auto take = [&]() {
      if (has_value) return value;
      if (i + 1 >= argc) throw wrong(name + " needs a value");
      return std::string(argv[++i]);
    };
    auto flag = [&]() {
      if (has_value) throw wrong(name + " takes no value");
    };
    if (name == "-h" || name == "--help") {
      flag();
      o.help = true;
      return o;
    } else if (name == "--from") {
      const std::string form = take();
      if (form == "text")
        o.from = InputForm::Text;
      else if (form == "xc")
        o.from = InputForm::Xc;
      else
        throw wrong("--from takes text or xc, not '" + form + "'");
      from_given = true;
    } else if (name == "--labels") {
      o.labels_path = take();
    } else if (name == "--tfidf") {
      flag();
      o.tfidf = true;
    } else if (name == "--l2") {
      flag();
      o.l2 = true;
    } else if (name == "--save") {
      o.save_path = take();
    } else if (name == "--apply") {
      o.apply_path = take();
    } else {
      throw wrong("unknown option " + name);
    }
  }
  if (argc - i != 2) throw wrong("needs an input and an output file after the options");
  o.input_path = argv[i];
  o.output_path = argv[i + 1];
  if (!o.labels_path.empty()) {
    if (from_given && o.from != InputForm::Xc)
      throw wrong("--labels reads the xc form; it cannot go with --from text");
    o.from = InputForm::Xc;
  }
  if (!o.apply_path.empty() && (o.tfidf || o.l2 || !o.save_path.empty()))
    throw wrong(
        "--apply takes its steps from the transform file; "
        "it cannot go with --tfidf, --l2 or --save");
  if (o.input_path.empty() || o.output_path.empty()) throw wrong("empty file name");
  return o;
}

}  // namespace ostra
