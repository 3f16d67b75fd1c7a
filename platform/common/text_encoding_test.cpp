// GBK literals and the text conversion at the backends' edge (iconv on Linux, code page 936 on Windows).
#include <gtest/gtest.h>

#include "platform/text_encoding.h"

namespace {

TEST(TextEncoding, SourcesCompileToGbkBytes) {
  // 翠岭（） in code page 936.
  EXPECT_EQ(std::string("翠岭（）"), std::string("\xB4\xE4\xC1\xEB\xA3\xA8\xA3\xA9"));
}

TEST(TextEncoding, RoundTripsChineseText) {
  const std::string gbk = "粤B12345发现时间：2024年03月08日";
  const std::string utf8 = platform::GbkToUtf8(gbk);
  EXPECT_EQ(utf8, reinterpret_cast<const char*>(u8"粤B12345发现时间：2024年03月08日"));
  EXPECT_EQ(platform::Utf8ToGbk(utf8), gbk);
}

TEST(TextEncoding, InvalidInputBecomesQuestionMarks) {
  struct Case {
    const char* name;
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"lone lead byte at the end", std::string("A\xB4"), "A?"},
      {"lead byte before an invalid trail", std::string("\xB4\x20" "B"), "? B"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::GbkToUtf8(c.gbk), c.utf8) << c.name;
  EXPECT_EQ(platform::Utf8ToGbk(std::string("x\xFFy")), "x?y");
}

// A character GBK cannot hold is one '?' however many bytes it takes in UTF-8; malformed bytes
// stay one '?' each.
TEST(TextEncoding, CharactersGbkCannotHoldBecomeOneQuestionMarkEach) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string gbk;
  } cases[] = {
      {"four-byte emoji between Chinese characters", "\xE8\xBD\xA6\xF0\x9F\x98\x80\xE8\xBD\xA6", "车?车"},
      {"three-byte character outside GBK (Hangul)", "a\xED\x95\x9C" "b", "a?b"},
      {"two-byte character outside GBK (Arabic)", "\xD8\xA7", "?"},
      {"surrogate encoded in UTF-8 is malformed", "\xED\xA0\x80", "???"},
      {"emoji cut short at the end", "x\xF0\x9F\x98", "x???"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf8ToGbk(c.utf8), c.gbk) << c.name;
}

}  // namespace
