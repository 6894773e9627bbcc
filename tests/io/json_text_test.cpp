#include <gtest/gtest.h>

#include <string>

#include "io/json_text.h"

namespace ostra {

namespace {

TEST(JsonText, EscapesWhatJsonNeedsAndKeepsEveryByteRecoverable) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("t\tn\n\x01", 5), "\"t\\u0009n\\u000a\\u0001\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Not UTF-8: a Latin-1 byte, a stray continuation byte, an overlong
      // form, an encoded surrogate, a sequence cut short.
      {"caf\xe9", "\"caf\\udce9\""},
      {"\x80x", "\"\\udc80x\""},
      {"\xc0\x80", "\"\\udcc0\\udc80\""},
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
      {"\xe2\x82", "\"\\udce2\\udc82\""},
      {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

}  // namespace

}  // namespace ostra
