// GBK <-> UTF-8 at the edge of GTK and WebKit, sparing iconv for plain ASCII text.
#include <algorithm>

#include "platform/linux/gui_backend.h"
#include "platform/text_encoding.h"

namespace platform::gui {
namespace {

// ASCII is the same in GBK and UTF-8; most page texts (numbers, ids, class names) are ASCII.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string ToUtf8(std::string_view gbk) { return IsAscii(gbk) ? std::string(gbk) : GbkToUtf8(gbk); }
std::string ToGbk(std::string_view utf8) { return IsAscii(utf8) ? std::string(utf8) : Utf8ToGbk(utf8); }

}  // namespace platform::gui
