// GBK <-> UTF-8 through iconv, shared by the Linux backend and the sim (both run on glibc).
//
// A page read converts hundreds of short texts; opening a converter for each costs more than
// converting, so each direction keeps one converter open per thread, and plain ASCII (the same
// bytes in both encodings) skips iconv altogether.
#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/text_encoding.h"

namespace platform {
namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The length of the well-formed UTF-8 character at the start of `bytes` (no overlong form, no
// surrogate, nothing above U+10FFFF), or 0 when there is none.
size_t Utf8CharacterLength(const char* bytes, size_t left) {
  const unsigned char lead = bytes[0];
  size_t length = 0;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  }
  if (length == 0 || left < length) return 0;
  const unsigned char second = bytes[1];
  if (second < secondLow || second > secondHigh) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return 0;
  }
  return length;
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
