// GBK literals and the iconv conversion at the backends' edge.
#include <gtest/gtest.h>

#include "platform/text_encoding.h"

namespace {

// Compares a string literal with a GBK byte sequence, so the test only passes when the source is
// compiled with GBK as its execution character set.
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

// Each case goes through Convert. A lead byte cut off at the end (EINVAL), or one followed by a
// byte that cannot trail it (EILSEQ), becomes one '?', and conversion resumes at the next byte, so
// the space after the bad lead byte survives. The empty input takes the ASCII shortcut.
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
  // From UTF-8, an invalid byte is skipped as at least one byte and becomes a single '?', and the
  // 'y' after it still converts.
  EXPECT_EQ(platform::Utf8ToGbk(std::string("x\xFFy")), "x?y");
}

}  // namespace
