// Writing the run record: a fresh run id, the closed record's sums, the
// record file itself through a temporary file and a rename.
#include <cstdio>
#include <random>

#include "model/model_store.h"
#include "model/run_record.h"

namespace ostra {

namespace {

// Sixteen digits whatever the value, padded with zeros, so ids and checksums keep one width: 255
// gives 00000000000000ff. The 17th char holds the terminator.
std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

std::string new_run_id() {
  std::random_device source;
  // One draw fills the upper 32 bits, the other the lower 32.
  const std::uint64_t id = (static_cast<std::uint64_t>(source()) << 32) ^ source();
  return hex(id);
}

// The files are read back from dir, so they must be complete before this call.
void close_run_record(const std::string& dir, RunRecord& record) {
  // Closing a record twice must not list its files twice.
  record.sums.clear();
  std::vector<std::string> names{"meta"};
  // With files = 2 the list is meta, model.0, model.1.
  for (int n = 0; n < record.files; ++n) names.push_back("model." + std::to_string(n));
  for (const std::string& name : names) {
    FileSum sum;
    sum.name = name;
    sum.checksum = file_checksum(dir + "/" + name, sum.size);
    record.sums.push_back(sum);
  }
  // Set last: an exception from a checksum leaves the record open.
  record.closed = true;
}

void write_run_record(const std::string& dir, const RunRecord& record) {
  write_file_atomically(dir + "/" + kRunRecordFile, [&](std::ostream& out) {
    out << kRunRecordMagic << "\nrun " << record.run << "\n";
    for (const auto& [key, value] : record.training) out << "train " << key << " " << value << "\n";
    out << "files " << record.files << "\n" << (record.closed ? "closed" : "open") << "\n";
    // An open record stops after the word "open", with neither sums nor an end line.
    if (!record.closed) return;
    for (const FileSum& s : record.sums)
      out << s.name << " " << s.size << " " << hex(s.checksum) << "\n";
    out << "end\n";
  });
}

}  // namespace ostra
