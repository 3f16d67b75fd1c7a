// GBK <-> UTF-8 at the edge of GTK and WebKit, sparing iconv for plain ASCII text.
//
// A page read converts hundreds of short texts; opening a converter for each costs more than
// converting, so each direction keeps one converter open for the thread (the GUI thread).
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/gui_backend.h"
#include "platform/text_encoding.h"

namespace platform::gui {
namespace {

// ASCII is the same in GBK and UTF-8; most page texts (numbers, ids, class names) are ASCII.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The same rule as the portable conversion: one '?' for each byte that cannot be converted.
  std::string Convert(std::string_view input) {
    std::string out;
    out.reserve(input.size() * 2);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t r = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<size_t>(outPtr - buffer));
      if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
      out.push_back('?');
      ++in;
      --inLeft;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial state for the next text
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string ToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  thread_local Converter converter("UTF-8", "GBK");
  return converter.Usable() ? converter.Convert(gbk) : GbkToUtf8(gbk);
}

std::string ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  thread_local Converter converter("GBK", "UTF-8");
  return converter.Usable() ? converter.Convert(utf8) : Utf8ToGbk(utf8);
}

}  // namespace platform::gui
