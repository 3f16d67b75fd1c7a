// Reading and changing values in INI text the way the Windows private-profile functions do.
#include "settings/ini_text.h"

#include <gtest/gtest.h>

namespace settings {
namespace {

// 乚 is 81 5D in GBK: its second byte is ']'.
TEST(IniText, ReadsValuesAsThePrivateProfileReaderDoes) {
  const std::string text =
      "; settings\r\n"
      "top=before any section\r\n"
      "[Other]\r\n"
      "窗口热键=其他\r\n"
      "[ 配置 ]\r\n"
      "  窗口热键 =  是 \t\r\n"
      "Quoted=\"  a b \"\r\n"
      "Single='x'\r\n"
      "Unmatched=\"x'\r\n"
      "Lone=\"\r\n"
      "Equals=a=b\r\n"
      "NoEquals\r\n"
      ";窗口置顶=是\r\n"
      "窗口热键=second\r\n"
      "Empty=\r\n"
      "[配置]\r\n"
      "Later=only in the second section of the name\n"
      "[乚]\n"
      "key=in a section whose name ends in a second byte\n";
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  } cases[] = {
      {"配置", "窗口热键", "是"},  // blanks around the name and the value removed; first key wins
      {"配置", "quoted", "  a b "},  // one pair of quotes removed after trimming; ASCII case folds
      {"配置", "SINGLE", "x"},
      {"配置", "Unmatched", "\"x'"},
      {"配置", "Lone", "\""},
      {"配置", "Equals", "a=b"},
      {"配置", "NoEquals", ""},
      {"配置", "Empty", ""},
      {"配置", "窗口置顶", std::nullopt},  // a comment, not a key
      {"配置", "Later", std::nullopt},     // only the first section of a name counts
      {"other", "窗口热键", "其他"},
      {"配置", "top", std::nullopt},
      {"乚", "key", "in a section whose name ends in a second byte"},
      {"Missing", "窗口热键", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadIniValue(text, c.section, c.key), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(ReadIniValue("", "配置", "窗口热键"), std::nullopt);
  EXPECT_EQ(ReadIniValue("[配置]\r\nx=1", "配置", "x"), "1");  // no line end at the end
}

TEST(IniText, WritesChangeOnlyTheirOwnLine) {
  struct Case {
    const char* name;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
  } cases[] = {
      {"new file", "", "窗口热键", "否", "[配置]\r\n窗口热键=否\r\n"},
      {"replaced in place, its line end and every other line kept",
       "; mine\n[配置]\nA = 1\n网络类型 = 内网 \n[Z]\nk=v\n", "网络类型", "外网",
       "; mine\n[配置]\nA = 1\n网络类型=外网\n[Z]\nk=v\n"},
      {"the file's spelling of the key is kept", "[配置]\r\nkey=1\r\n", "KEY", "2", "[配置]\r\nkey=2\r\n"},
      {"empty value keeps the key", "[配置]\r\n窗口置顶=是\r\n", "窗口置顶", "", "[配置]\r\n窗口置顶=\r\n"},
      {"new key after the section's last key, before its trailing blank line and comment",
       "[配置]\r\nA=1\r\n\r\n; next\r\n[Z]\r\nk=v\r\n", "B", "2",
       "[配置]\r\nA=1\r\nB=2\r\n\r\n; next\r\n[Z]\r\nk=v\r\n"},
      {"new key in an empty section goes right after its line", "[配置]\r\n[Z]\r\n", "B", "2",
       "[配置]\r\nB=2\r\n[Z]\r\n"},
      {"new key after a last line without line end", "[配置]\r\nA=1", "B", "2", "[配置]\r\nA=1\r\nB=2\r\n"},
      {"missing section appended", "[Z]\r\nk=v", "窗口热键", "是", "[Z]\r\nk=v\r\n[配置]\r\n窗口热键=是\r\n"},
      {"same value rewrites the line alike", "[配置]\r\nA=1\r\n", "A", "1", "[配置]\r\nA=1\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithIniValue(c.before, "配置", c.key, c.value), c.after) << c.name;
}

TEST(IniText, RefusesNamesAndValuesThatWouldBreakTheLines) {
  struct Case {
    const char* name;
    std::string section;
    std::string key;
    std::string value;
  } cases[] = {
      {"line break in the value", "配置", "A", "1\r\n[配置]"},
      {"line feed in the key", "配置", "A\nB", "1"},
      {"'=' in the key", "配置", "A=B", "1"},
      {"key that reads as a section", "配置", "[A]", "1"},
      {"key that reads as a comment", "配置", ";A", "1"},
      {"empty key", "配置", "", "1"},
      {"blank around the key", "配置", " A", "1"},
      {"']' in the section", "a]b", "A", "1"},
      {"section ending in the first byte of a two-byte character", "配\xC3", "A", "1"},
      {"empty section", "", "A", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithIniValue("[配置]\r\nA=0\r\n", c.section, c.key, c.value), std::nullopt) << c.name;
  }
  // A second byte that happens to be ']' is part of a character, not a bracket.
  EXPECT_EQ(WithIniValue("", "乚", "A", "1"), "[乚]\r\nA=1\r\n");
}

}  // namespace
}  // namespace settings
