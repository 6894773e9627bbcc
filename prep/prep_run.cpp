// The ostraprep driver: fit (a first pass when tf-idf needs the document
// frequencies) or load the transform, then convert in one streaming pass.
#include <charconv>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/file_identity.h"
#include "input/instance_reader.h"
#include "io/output_file.h"
#include "input/transform.h"
#include "prep/prep.h"
#include "cli/command_line.h"
#include "data/problem.h"
#include "prep/shortest_double.h"

namespace ostra {

namespace {

void refuse_overlaps(const PrepOptions& o) {
  const std::vector<ReadPath> reads = {{o.input_path}, {o.labels_path}, {o.apply_path}};
  for (const std::string* w : {&o.output_path, &o.save_path})
    if (find_overwritten_input(*w, reads).how != Overlap::none)
      throw std::runtime_error("ostraprep: " + *w +
                               " is both read and written; "
                               "give the output another name");
  if (same_file(o.output_path, o.save_path))
    throw std::runtime_error("ostraprep: the output and --save name the same file " +
                             o.output_path);
}

// Fitting tf-idf reads the input twice, once to count the document
// frequencies and once to convert: a pipe or a device would give its lines
// to the first pass only (or wait forever for a second writer), so such an
// input is refused before anything is read.
void refuse_one_pass_inputs(const PrepOptions& o) {
  if (!o.tfidf || !o.apply_path.empty()) return;
  for (const std::string* path : {&o.input_path, &o.labels_path}) {
    // A path that cannot be opened, or a directory, is refused on opening.
    const char* kind = path->empty() ? nullptr : special_file_kind(path->c_str());
    if (kind == nullptr) continue;
    throw std::runtime_error("ostraprep: --tfidf reads its input twice, but " + *path + " is " +
                             kind +
                             "; copy it to a regular file first, or convert it with "
                             "--apply and a transform saved from a regular file");
  }
}

// One instance as a line of our data format. Values the transform left as
// read are written from their decimal text when they had one.
void write_instance(const InputInstance& instance, bool transformed, OutputFile& out) {
  static const uint64_t kScale[] = {100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
  out.write(instance.labels.data(), instance.labels.size());
  bool first = instance.labels.empty();
  for (size_t k = 0; k < instance.features.size(); ++k) {
    const auto [j, v] = instance.features[k];
    const number_parse::PlainDecimal& d = instance.decimals[k];
    // blank, index, colon, the shortest text of a double (at most 24)
    char* p = out.reserve(48);
    char* const start = p;
    if (!first) *p++ = ' ';
    first = false;
    p = std::to_chars(p, p + 12, j).ptr;
    *p++ = ':';
    if (!transformed && d.places >= 0)
      p = shortest_double::write_decimal(p, d.negative, d.mantissa * kScale[d.places], 8);
    else
      p = shortest_double::write(p, v);
    out.advance(static_cast<size_t>(p - start));
  }
  *out.reserve(1) = '\n';
  out.advance(1);
}

Transform fit(const PrepOptions& o) {
  Transform t;
  t.tfidf = o.tfidf;
  t.l2 = o.l2;
  if (!t.tfidf) return t;  // N is counted while converting
  InstanceReader reader(input_of(o));
  InputInstance instance;
  RowScratch scratch;
  while (reader.next(instance)) count_document(instance.features, t, scratch);
  compute_idf(t);
  return t;
}

}  // namespace

namespace {

const char* g_stage = "starting";

void run(const PrepOptions& o) {
  refuse_overlaps(o);
  refuse_one_pass_inputs(o);
  const bool fitting = o.apply_path.empty();
  g_stage = fitting ? "fitting the transform" : "loading the transform";
  Transform t = fitting ? fit(o) : load_transform(o.apply_path);
  g_stage = "converting";

  InstanceReader reader(input_of(o));
  OutputFile out(o.output_path);
  InputInstance instance;
  RowScratch scratch;
  int64_t count = 0;
  long largest = 0;
  while (reader.next(instance)) {
    if (count == 0 && reader.first_line_looks_like_header())
      std::cerr << "ostraprep: warning: line 1 of " << o.input_path
                << " looks like the header \"N D L\" of the repository's form and is read "
                   "as labels; for that form use --from xc"
                << std::endl;
    ++count;
    apply_transform(t, instance.features, scratch);
    for (const auto& entry : instance.features)
      if (entry.first > largest) largest = entry.first;
    write_instance(instance, t.tfidf || t.l2, out);
  }
  if (fitting && !t.tfidf) t.N = count;
  if (fitting) t.features = std::max<int64_t>(t.features, largest + 1);
  if (scratch.dropped > 0)
    std::cerr << "ostraprep: warning: " << o.input_path << ": " << scratch.dropped
              << " feature values at indices of " << t.features
              << " or more, beyond the file the transform was fitted on, were dropped" << std::endl;
  // The transform is saved before the output is renamed: a failure to
  // save it leaves no output behind.
  if (!o.save_path.empty()) save_transform(t, o.save_path);
  out.commit();
  std::cerr << "ostraprep: " << count << " instances, largest feature index " << largest
            << ", written to " << o.output_path << std::endl;
}

}  // namespace

int run_ostraprep(int argc, char** argv) {
  return cli::run_program({"ostraprep", prep_usage()}, argc, argv, parse_prep_cmd_line, run,
                          g_stage);
}

}  // namespace ostra
