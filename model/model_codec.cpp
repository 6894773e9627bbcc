// Binary form of a SparseVec in model files: int32 count, then per pair an
// int32 index immediately followed by a float64 value, native (little-endian)
// byte order, no padding.
#include <cstdint>
#include <cstring>

#include "model/model_store.h"

namespace ostra {

static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4,
              "the model file format needs 32-bit ints and 64-bit doubles");

std::ostream& operator<<(std::ostream& out, const SparseVec& v) {
  const int32_t count = static_cast<int32_t>(v.size());
  out.write(reinterpret_cast<const char*>(&count), sizeof count);
  // One write per record: a pair is packed into 12 bytes without a gap.
  std::vector<char> bytes(v.size() * kPairBytes);
  char* p = bytes.data();
  for (const auto& [index, value] : v) {
    const int32_t i = index;
    std::memcpy(p, &i, 4);
    std::memcpy(p + 4, &value, 8);
    p += kPairBytes;
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out;
}

std::istream& operator>>(std::istream& in, SparseVec& v) {
  int32_t count = 0;
  if (!in.read(reinterpret_cast<char*>(&count), sizeof count)) return in;
  if (count < 0) {
    in.setstate(std::ios::failbit);
    return in;
  }
  v.clear();
  // Read in bounded chunks so that a damaged count never allocates more than
  // the stream actually holds.
  char chunk[kPairBytes * 4096];
  int32_t left = count;
  while (left > 0) {
    const int32_t n = left < 4096 ? left : 4096;
    if (!in.read(chunk, static_cast<std::streamsize>(n * kPairBytes))) return in;
    for (int32_t k = 0; k < n; ++k) {
      int32_t index;
      double value;
      std::memcpy(&index, chunk + k * kPairBytes, 4);
      std::memcpy(&value, chunk + k * kPairBytes + 4, 8);
      v.emplace_back(index, value);
    }
    left -= n;
  }
  return in;
}

void writeRecord(std::ostream& out, int k, const SparseVec& v) {
  const int32_t label = k;
  out.write(reinterpret_cast<const char*>(&label), sizeof label);
  out << v;
}

void writeMetaText(std::ostream& out, int K, const std::vector<std::string>& names, int D,
                   int num_files) {
  out << "nr_class " << K << "\nlabel ";
  for (const std::string& name : names) out << name << " ";
  out << "\nnr_feature " << D << "\nnum_files " << num_files << "\n";
}

}  // namespace ostra
