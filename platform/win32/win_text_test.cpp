// Code page 936 under the test prefix, and the bytes where Windows' table and iconv's GBK differ.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/text_encoding.h"
#include "platform/win32/win_text.h"

namespace {

TEST(Win32Text, TestPrefixRunsOnCodePage936) {
  // The backend names 936 in every conversion, but the tests' GBK literals reach the "A"
  // functions (the INI reference) through the system code page.
  EXPECT_EQ(GetACP(), 936u);
}

// Where the two tables part. Windows' 936 gives characters of the private use area for the
// user-defined and unassigned double-byte codes that iconv's GBK rejects, so a record file
// holding such bytes reads as those characters here and as '?' through the Linux backend; both
// backends write the same bytes back for what they read. The euro sign 0x80 is in both tables.
// Measured under Wine, whose table is made from the one Windows publishes; only a run on
// Windows proves Windows' own.
TEST(Win32Text, WhereWindowsCodePage936DiffersFromIconvGbk) {
  struct Case {
    const char* gbk;
    const char* windowsUtf8;  // what this backend gives
    const char* iconvUtf8;    // what the Linux backend gives, for the record
  } cases[] = {
      {"\xA2\xE3", "\xEE\x9D\xAC", "?"},     // U+E76C (GB18030 has the euro sign here)
      {"\xAA\xA1", "\xEE\x80\x80", "?"},     // U+E000, first code of a user-defined area
      {"\xFE\x50", "\xEE\xA0\x95", "?"},     // U+E815 (GB18030-2000 has U+2E81)
      {"\x80", "\xE2\x82\xAC", "\xE2\x82\xAC"},  // U+20AC in both
  };
  for (const Case& c : cases) {
    const std::string utf8 = platform::GbkToUtf8(c.gbk);
    EXPECT_EQ(utf8, c.windowsUtf8) << "bytes " << c.gbk << ", iconv gives " << c.iconvUtf8;
    EXPECT_EQ(platform::Utf8ToGbk(utf8), c.gbk) << "read and written back unchanged";
    EXPECT_EQ(win32::WideToGbk(win32::GbkToWide(c.gbk)), c.gbk);
  }
}

}  // namespace
