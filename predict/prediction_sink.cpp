// The predictions' destination; see prediction_sink.h.
#include "prediction_sink.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ostra {

PredictionSink::PredictionSink(const std::string& path, bool xc_format)
    : path_(path), out_(path), body_(nullptr, std::fclose) {
  if (xc_format) body_.reset(open_scratch_beside(path));
}

void PredictionSink::write(const std::string& text) {
  if (body_) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), body_.get()) != text.size())
      throw std::runtime_error("output file " + path_ + ": write error (" + std::strerror(errno) +
                               ")");
  } else {
    out_.write(text.data(), text.size());
  }
}

void PredictionSink::finish(const std::string& header) {
  if (body_) {
    out_.write(header.data(), header.size());
    std::rewind(body_.get());
    std::vector<char> buf(1 << 20);
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), body_.get())) > 0) out_.write(buf.data(), got);
    if (std::ferror(body_.get())) throw std::runtime_error("output file " + path_ + ": read error");
  }
  out_.commit();
}

}  // namespace ostra
