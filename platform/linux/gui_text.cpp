// GBK <-> UTF-8 at the edge of GTK and WebKit: the shared iconv conversion under short names.
#include "platform/linux/gui_backend.h"
#include "platform/text_encoding.h"

namespace platform::gui {

std::string ToUtf8(std::string_view gbk) { return GbkToUtf8(gbk); }
std::string ToGbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

}  // namespace platform::gui
