// The handler may use only what is safe in a signal handler: it reads the
// progress count (a lock-free atomic), formats the line in a buffer of its
// own, writes it with write(2) and re-raises the signal with its earlier
// action.
#include "train/interrupt_notice.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace ostra {

namespace {

const Progress* g_progress = nullptr;
long g_total = 0;
char g_directory[4096];
struct sigaction g_earlier_int;
struct sigaction g_earlier_term;

// Appends text to buf at *at, within size.
void append(char* buf, size_t size, size_t* at, const char* text) {
  const size_t n = std::strlen(text);
  const size_t room = size - 1 - *at;
  const size_t take = n < room ? n : room;
  std::memcpy(buf + *at, text, take);
  *at += take;
}

void append_number(char* buf, size_t size, size_t* at, long value) {
  char digits[24];
  int n = 0;
  unsigned long v = value < 0 ? 0 : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  append(buf, size, at, text);
}

void on_interrupt(int signal_number) {
  char line[4300];
  size_t at = 0;
  append(line, sizeof line, &at, "\ninterrupted: ");
  append_number(line, sizeof line, &at, g_progress != nullptr ? g_progress->finished() : 0);
  append(line, sizeof line, &at, " of ");
  append_number(line, sizeof line, &at, g_total);
  append(line, sizeof line, &at, " classes done; the same command with -r resumes ");
  append(line, sizeof line, &at, g_directory);
  append(line, sizeof line, &at, "\n");
  const ssize_t written = write(STDERR_FILENO, line, at);
  (void)written;
  sigaction(signal_number, signal_number == SIGINT ? &g_earlier_int : &g_earlier_term, nullptr);
  raise(signal_number);
}

void install(int signal_number, struct sigaction* earlier) {
  sigaction(signal_number, nullptr, earlier);
  if (earlier->sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

InterruptNotice::InterruptNotice(const Progress& progress, long total,
                                 const std::string& model_dir) {
  static_assert(std::atomic<long>::is_always_lock_free, "the handler reads the count");
  g_progress = &progress;
  g_total = total;
  std::strncpy(g_directory, model_dir.c_str(), sizeof g_directory - 1);
  g_directory[sizeof g_directory - 1] = '\0';
  install(SIGINT, &g_earlier_int);
  install(SIGTERM, &g_earlier_term);
}

InterruptNotice::~InterruptNotice() {
  sigaction(SIGINT, &g_earlier_int, nullptr);
  sigaction(SIGTERM, &g_earlier_term, nullptr);
  g_progress = nullptr;
}

}  // namespace ostra
