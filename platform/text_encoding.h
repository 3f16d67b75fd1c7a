// Conversion between the core's GBK (code page 936) text and the UTF-8 that GTK, WebKit and
// the Linux file system speak. Backends convert at their edge; the core converts only what it
// reads from files a person may have saved in either encoding (site.ini).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Bytes that do not form a valid character in the source encoding, and characters that the
// target encoding cannot hold, each become one '?' (glibc's iconv drops Unicode's invisible
// language tags, U+E0000 to U+E007F, instead). Never throws, never reads past the input.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace platform
