// gen_data: writes a synthetic, learnable multi-label data set in the
// trainer's data format, one training file and one test file.
//
// Class k is drawn with probability proportional to 1/(k+1)^a (power-law
// class sizes). Each class owns a few indicative features; an instance
// carries 1 to 3 classes, features drawn from its classes' indicative sets
// plus shared noise features, all values positive, each row L2-normalised.
// The same seed always gives the same files (the generator and the
// conversions below are fully specified, not library-dependent).
//
// --topics makes a harder kind of set, closer to real text: classes fall
// into groups that share a pool of 40 features, 70 % of it (28) common to
// the group and 30 % (12) the class's own; a class's topic is 20 features of
// its pool. Class k is drawn with probability proportional to 1/(k+2)^a,
// 1 to 5 distinct classes per instance (2.2 on average). A row carries a few
// features of each of its classes' topics, the rest of its -f features is
// noise whose index is drawn log-uniformly (frequent low indices, as common
// words are). Values are positive, rows L2-normalised.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/values.h"
#include "io/error.h"

namespace ostra {

namespace {

struct Options {
  long n_train = 3000;
  long n_test = 1000;
  long D = 2000;
  long K = 200;
  long features = 20;  // drawn per row before duplicates merge
  long seed = 1;
  double exponent = 1.0;
  bool raw = false;     // -r: unnormalised term counts (see write_rows)
  bool topics = false;  // --topics: class topics from shared pools
  std::string train_path;
  std::string test_path;
};

const char kUsage[] =
    "Usage: gen_data [-n train_rows] [-t test_rows] [-d features] [-k classes] "
    "[-f features_per_row] [-s seed] [-a exponent] train_file test_file\n"
    "defaults: -n 3000 -t 1000 -d 2000 -k 200 -f 20 -s 1 -a 1.0\n"
    "-r: raw term counts, not normalised\n"
    "--topics: class topics drawn from shared feature pools, Zipf class sizes, 2.2 classes per "
    "row (for example --topics -n 100000 -t 20000 -d 100000 -k 20000 -f 50 -a 0.8)\n";

Options parse(int argc, char** argv) {
  Options o;
  const auto count = [](const cli::Option& option, const std::string& text, long least) {
    return static_cast<long>(cli::whole_number(option.name(), text, least, INT32_MAX));
  };
  const std::vector<std::string> files = cli::walk(argc, argv, [&](cli::Option& option) {
    if (option.is("-r"))
      o.raw = true;
    else if (option.is("--topics"))
      o.topics = true;
    else if (option.is("-n"))
      o.n_train = count(option, option.value(), 0);
    else if (option.is("-t"))
      o.n_test = count(option, option.value(), 0);
    else if (option.is("-d"))
      o.D = count(option, option.value(), 1);
    else if (option.is("-k"))
      o.K = count(option, option.value(), 1);
    else if (option.is("-f"))
      o.features = count(option, option.value(), 1);
    else if (option.is("-s"))
      o.seed = count(option, option.value(), 0);
    else if (option.is("-a"))
      o.exponent = cli::number_from(option.name(), option.value(), 0, 10);
    else
      return false;
    return true;
  });
  cli::expect_positional(files, 2, "a training file and a test file");
  if (o.raw && o.topics) cli::refuse_usage("-r and --topics cannot be combined");
  o.train_path = files[0];
  o.test_path = files[1];
  return o;
}

// Uniform in [0, 1) from the top 53 bits.
double uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

long below(std::mt19937_64& rng, long n) {
  return static_cast<long>(uniform(rng) * static_cast<double>(n));
}

struct ClassModel {
  std::vector<double> cdf;                 // K cumulative class weights
  std::vector<std::vector<int>> features;  // indicative features per class
};

// Cumulative shares of K classes, class k weighing 1/(k+offset)^exponent.
std::vector<double> power_law_cdf(long K, double exponent, long offset) {
  std::vector<double> cdf(K);
  double sum = 0;
  for (long k = 0; k < K; ++k) {
    sum += 1.0 / std::pow(static_cast<double>(k + offset), exponent);
    cdf[k] = sum;
  }
  for (double& c : cdf) c /= sum;
  return cdf;
}

ClassModel make_classes(const Options& o) {
  std::mt19937_64 rng(static_cast<uint64_t>(o.seed));
  ClassModel m;
  m.cdf = power_law_cdf(o.K, o.exponent, 1);
  const long own = std::max(2L, o.features / 2);
  m.features.resize(o.K);
  for (auto& f : m.features)
    for (long j = 0; j < own; ++j) f.push_back(static_cast<int>(1 + below(rng, o.D)));
  return m;
}

long draw_class(const ClassModel& m, std::mt19937_64& rng) {
  const double u = uniform(rng);
  const auto it = std::upper_bound(m.cdf.begin(), m.cdf.end(), u);
  return std::min<long>(it - m.cdf.begin(), static_cast<long>(m.cdf.size()) - 1);
}

// Up to `want` distinct classes by size into labels; gives up after `tries`
// draws (with steep class sizes the rarer classes may take very many).
void draw_labels(const ClassModel& m, std::mt19937_64& rng, long want, int tries,
                 std::vector<long>& labels) {
  labels.clear();
  for (; static_cast<long>(labels.size()) < want && tries > 0; --tries) {
    const long k = draw_class(m, rng);
    if (std::find(labels.begin(), labels.end(), k) == labels.end()) labels.push_back(k);
  }
}

FILE* open_output(const char* path) {
  FILE* out = std::fopen(path, "w");
  if (!out)
    refuse(InputErrorKind::file, "", "gen_data: cannot open {} for writing: {}", path,
           std::strerror(errno));
  return out;
}

void close_output(FILE* out, const char* path) {
  if (std::ferror(out) || std::fclose(out) != 0)
    refuse(InputErrorKind::file, "", "gen_data: cannot write {}: {}", path, std::strerror(errno));
}

void write_labels(FILE* out, const std::vector<long>& labels) {
  for (size_t j = 0; j < labels.size(); ++j) std::fprintf(out, j == 0 ? "%ld" : ",%ld", labels[j]);
}

// One line: the labels, then the row scaled to unit L2 norm.
void write_normalised(FILE* out, const std::vector<long>& labels,
                      const std::map<int, double>& row) {
  double norm = 0;
  for (const auto& [f, v] : row) norm += v * v;
  norm = std::sqrt(norm);
  write_labels(out, labels);
  for (const auto& [f, v] : row) std::fprintf(out, " %d:%.6g", f, v / norm);
  std::fputc('\n', out);
}

void write_rows(const Options& o, const ClassModel& m, long rows, uint64_t stream,
                const char* path) {
  FILE* out = open_output(path);
  std::mt19937_64 rng(static_cast<uint64_t>(o.seed) * 0x9E3779B97F4A7C15ULL + stream);
  std::vector<long> labels;
  std::map<int, double> row;
  for (long i = 0; i < rows; ++i) {
    const double u = uniform(rng);
    const long want = std::min<long>(o.K, u < 0.6 ? 1 : u < 0.9 ? 2 : 3);
    draw_labels(m, rng, want, 20, labels);
    row.clear();
    // About 30% of the entries come from the instance's classes, the rest
    // is noise shared by all classes, of similar size: learnable, not trivial.
    const long signal = std::max(1L, (o.features * 3 / 10) / static_cast<long>(labels.size()));
    for (const long k : labels) {
      const auto& own = m.features[k];
      for (long j = 0; j < signal; ++j)
        row[own[below(rng, static_cast<long>(own.size()))]] += 0.5 + uniform(rng);
    }
    const long noise = o.features - signal * static_cast<long>(labels.size());
    for (long j = 0; j < noise; ++j) {
      // The value is drawn first, as the files of earlier versions had it.
      const double value = 0.05 + 0.75 * uniform(rng);
      // Raw rows draw noise log-uniformly, so that low indices are common to
      // most rows, as frequent words are in text.
      const int f =
          o.raw ? static_cast<int>(std::exp(uniform(rng) * std::log(static_cast<double>(o.D))))
                : static_cast<int>(1 + below(rng, o.D));
      row[std::max(1, f)] += value;
    }
    if (o.raw) {
      // Term counts of a document of random length (1 to 50 times the
      // base), written without normalisation.
      const double length = std::exp(uniform(rng) * std::log(50.0));
      write_labels(out, labels);
      for (const auto& [f, v] : row)
        std::fprintf(out, " %d:%ld", f, std::max(1L, std::lround(v * length)));
      std::fputc('\n', out);
      continue;
    }
    write_normalised(out, labels, row);
  }
  close_output(out, path);
}

// Topic mode: the classes' cumulative sizes and topics.
constexpr long kPoolSize = 40;
constexpr long kPoolShared = 28;  // 70 % of a pool: common to its group
constexpr long kTopicSize = 20;
constexpr long kGroupClasses = 8;  // classes sharing a pool's common part

ClassModel make_topics(const Options& o) {
  std::mt19937_64 rng(static_cast<uint64_t>(o.seed) ^ 0x7F4A7C15F39CC060ULL);
  ClassModel m;
  m.cdf = power_law_cdf(o.K, o.exponent, 2);
  const long groups = std::max(1L, o.K / kGroupClasses);
  std::vector<std::vector<int>> common(groups);
  for (auto& g : common)
    for (long j = 0; j < kPoolShared; ++j) g.push_back(static_cast<int>(1 + below(rng, o.D)));
  m.features.resize(o.K);
  std::vector<int> pool;
  for (auto& topic : m.features) {
    pool = common[below(rng, groups)];
    for (long j = kPoolShared; j < kPoolSize; ++j)
      pool.push_back(static_cast<int>(1 + below(rng, o.D)));
    // The topic: kTopicSize of the pool, without repeats (partial shuffle).
    for (long j = 0; j < kTopicSize; ++j) {
      const long r = j + below(rng, kPoolSize - j);
      std::swap(pool[j], pool[r]);
      topic.push_back(pool[j]);
    }
  }
  return m;
}

void write_topic_rows(const Options& o, const ClassModel& m, long rows, uint64_t stream,
                      const char* path) {
  FILE* out = open_output(path);
  std::mt19937_64 rng(static_cast<uint64_t>(o.seed) * 0xD1B54A32D192ED03ULL + stream);
  std::vector<long> labels;
  std::map<int, double> row;
  const double log_d = std::log(static_cast<double>(o.D));
  for (long i = 0; i < rows; ++i) {
    // 1 to 5 classes: 35, 30, 20, 10 and 5 %, 2.2 on average.
    const double u = uniform(rng);
    const long want = std::min<long>(o.K, u < 0.35   ? 1
                                          : u < 0.65 ? 2
                                          : u < 0.85 ? 3
                                          : u < 0.95 ? 4
                                                     : 5);
    draw_labels(m, rng, want, 50, labels);
    std::sort(labels.begin(), labels.end());
    row.clear();
    // About 1/6 of the entries carry the classes' topics, shared out among
    // them; a row of many classes shows each one more faintly.
    const long signal = std::max(2L, (o.features / 6) / static_cast<long>(labels.size()));
    for (const long k : labels) {
      const auto& topic = m.features[k];
      for (long j = 0; j < signal; ++j)
        row[topic[below(rng, static_cast<long>(topic.size()))]] += 0.3 + uniform(rng);
    }
    // Noise until the row has its -f features: low indices repeat often,
    // so draws are counted rather than entries (bounded for a small D).
    for (long tries = 0; static_cast<long>(row.size()) < o.features && tries < 4 * o.features;
         ++tries) {
      const double value = 0.05 + 0.75 * uniform(rng);
      const int f = static_cast<int>(std::exp(uniform(rng) * log_d));
      row[std::min<long>(std::max(1, f), o.D)] += value;
    }
    write_normalised(out, labels, row);
  }
  close_output(out, path);
}

const char* g_stage = "writing the data";

void run(const Options& o) {
  if (o.topics) {
    const ClassModel m = make_topics(o);
    write_topic_rows(o, m, o.n_train, 1, o.train_path.c_str());
    write_topic_rows(o, m, o.n_test, 2, o.test_path.c_str());
  } else {
    const ClassModel m = make_classes(o);
    write_rows(o, m, o.n_train, 1, o.train_path.c_str());
    write_rows(o, m, o.n_test, 2, o.test_path.c_str());
  }
  std::fprintf(stderr, "gen_data: %ld training and %ld test rows, D=%ld, K=%ld, seed %ld\n",
               o.n_train, o.n_test, o.D, o.K, o.seed);
}

}  // namespace

}  // namespace ostra

int main(int argc, char** argv) {
  return ostra::cli::run_program({"gen_data", ostra::kUsage}, argc, argv, ostra::parse, ostra::run,
                                 ostra::g_stage);
}
