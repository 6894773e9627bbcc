// The value parsers every program's command line shares. Each reads the
// whole text or refuses it with an InputError of kind usage whose line names
// the option and the value: "-k needs a whole number from 1 to 1000000, not
// "x"". Numbers are decimal (a leading sign and leading blanks are taken, as
// strtol and strtod take them; hexadecimal, text after the number and values
// that do not fit are refused).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ostra::cli {

// A whole decimal number from least to most.
long long whole_number(std::string_view option, const std::string& text, long long least,
                       long long most);
// A whole decimal number from 1 to most.
long positive(std::string_view option, const std::string& text, long most);
// A thread count: a whole number from 1 to max_num_thread().
int thread_count(std::string_view option, const std::string& text);

// A finite decimal number (a subnormal one included).
double finite(std::string_view option, const std::string& text);
// A finite number of at least least.
double finite_at_least(std::string_view option, const std::string& text, double least);
// A finite number above least.
double finite_above(std::string_view option, const std::string& text, double least);
// A number from least to most.
double number_from(std::string_view option, const std::string& text, double least, double most);

// Comma-separated cut-offs from 1 to 1000000, each kept once, in the order
// first given.
std::vector<int> cut_offs(std::string_view option, const std::string& text);

// The index of text among choices: "--from needs text or xc, not "csv"".
size_t choice(std::string_view option, const std::string& text,
              std::initializer_list<const char*> choices);

// Refuses with kind usage: "<what>", formatted by the caller.
[[noreturn]] void refuse_usage(const std::string& what);

}  // namespace ostra::cli
