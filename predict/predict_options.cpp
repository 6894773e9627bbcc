// The command line of ostrapredict; see predict_options.h.
#include "predict_options.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace ostra {

namespace {

const char kUsage[] =
    "ostrapredict [options] data model\n"
    "\twrite each instance's top-k classes; report P@k, nDCG@k, PSP@k, PSnDCG@k, R@k\n"
    "\t-k, --top K            predictions per instance (default 5)\n"
    "\t-t, --threads T        scoring threads (default: the cores this process may use)\n"
    "\t-o, --output FILE      write the predictions to FILE (- for standard output)\n"
    "\t-f, --format names|xc  names: name:score pairs; xc: a line \"N K\", then index:score pairs\n"
    "\t-a, --at LIST          metric cut-offs, comma-separated (default 1,3,5; each at most -k)\n"
    "\t-p, --propensity FILE  training data file whose labels give the propensities\n"
    "\t    --psp-a A          propensity constant A (default 0.55)\n"
    "\t    --psp-b B          propensity constant B (default 1.5)\n"
    "\t    --block N          instances read and scored at a time (default 100000, fewer for large -k)\n";

// A whole decimal integer from 1 to limit.
long positiveInteger(const std::string& option, const std::string& text, long limit) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || v < 1 || v > limit)
    throw std::invalid_argument(option + " needs a whole number from 1 to " + std::to_string(limit) +
                                ", not \"" + text + "\"");
  return v;
}

double realNumber(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || !(v == v) ||
      v - v != 0)
    throw std::invalid_argument(option + " needs a finite number, not \"" + text + "\"");
  return v;
}

}  // namespace

const char* predict_usage() { return kUsage; }

PredictOptions parse_predict_options(int argc, char** argv) {
  PredictOptions o;
  std::vector<std::string> positional;
  bool k_given = false;
  std::string at_text;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      return o;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "-k" || arg == "--top") {
      o.k = static_cast<int>(positiveInteger(arg, value(), 1000000));
      k_given = true;
    } else if (arg == "-t" || arg == "--threads") {
      o.threads = static_cast<int>(positiveInteger(arg, value(), 4096));
    } else if (arg == "-o" || arg == "--output") {
      o.output = value();
      if (o.output.empty()) throw std::invalid_argument(arg + " needs a file name");
    } else if (arg == "-f" || arg == "--format") {
      const std::string f = value();
      if (f != "names" && f != "xc")
        throw std::invalid_argument(arg + " is names or xc, not \"" + f + "\"");
      o.xc_format = f == "xc";
    } else if (arg == "-a" || arg == "--at") {
      at_text = value();
      o.at.clear();
      size_t start = 0;
      for (;;) {
        const size_t comma = at_text.find(',', start);
        o.at.push_back(static_cast<int>(
            positiveInteger(arg, at_text.substr(start, comma - start), 1000000)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "-p" || arg == "--propensity") {
      o.propensity = value();
    } else if (arg == "--psp-a") {
      o.psp_a = realNumber(arg, value());
    } else if (arg == "--psp-b") {
      o.psp_b = realNumber(arg, value());
    } else if (arg == "--block") {
      o.block = positiveInteger(arg, value(), 100000000);
    } else {
      throw std::invalid_argument("unknown option " + arg);
    }
  }
  if (positional.size() != 2)
    throw std::invalid_argument("expected a data file and a model, found " +
                                std::to_string(positional.size()) + " arguments");
  o.data = positional[0];
  o.model = positional[1];
  if (o.at.empty()) {
    for (int a : {1, 3, 5})
      if (a <= o.k) o.at.push_back(a);
  } else {
    for (int a : o.at)
      if (a > o.k)
        throw std::invalid_argument("cut-off " + std::to_string(a) + " of --at is above -k " +
                                    std::to_string(o.k) + (k_given ? "" : " (the default)"));
  }
  return o;
}

}  // namespace ostra
