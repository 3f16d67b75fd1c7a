// GBK <-> UTF-8 through iconv, shared by the Linux backend and the sim (both run on glibc).
//
// A page read converts hundreds of short texts; opening a converter for each costs more than
// converting, so each direction keeps one converter open per thread, and plain ASCII (the same
// bytes in both encodings) skips iconv altogether.
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/common/utf8.h"
#include "platform/text_encoding.h"

namespace platform {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class Converter {
 public:
  // `fromUtf8`: the source is UTF-8, whose characters run to four bytes.
  Converter(const char* to, const char* from, bool fromUtf8) : cd_(iconv_open(to, from)), fromUtf8_(fromUtf8) {}
  ~Converter() {
    if (Usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Convert(std::string_view input) {
    if (!Usable()) return std::string(input.size(), '?');
    std::string out;
    out.reserve(input.size() * 2);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t r = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      const int error = errno;
      out.append(buffer, static_cast<size_t>(outPtr - buffer));
      if (r != static_cast<size_t>(-1) || error == E2BIG) continue;
      // EILSEQ (invalid or unmappable) or EINVAL (truncated at the end): one '?' for the
      // offending byte, or for the whole character when it is a well-formed one the target
      // cannot hold, then carry on after it.
      const size_t skipped = fromUtf8_ && error == EILSEQ ? std::max<size_t>(Utf8CharacterLength(in, inLeft), 1) : 1;
      out.push_back('?');
      in += skipped;
      inLeft -= skipped;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial state for the next text
    return out;
  }

 private:
  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  iconv_t cd_;
  bool fromUtf8_;
};

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  thread_local Converter converter("UTF-8", "GBK", /*fromUtf8=*/false);
  return converter.Convert(gbk);
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  thread_local Converter converter("GBK", "UTF-8", /*fromUtf8=*/true);
  return converter.Convert(utf8);
}

}  // namespace platform
