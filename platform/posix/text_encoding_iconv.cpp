// GBK <-> UTF-8 through iconv, shared by the Linux backend and the sim (both run on glibc).
#include <iconv.h>

#include <cerrno>

#include "platform/text_encoding.h"

namespace platform {
namespace {

std::string Convert(std::string_view input, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input.size(), '?');
  std::string out;
  out.reserve(input.size() * 2);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (invalid or unmappable) or EINVAL (truncated at the end): one '?' for the
    // offending byte, then carry on after it.
    out.push_back('?');
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "GBK", "UTF-8"); }
std::string Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "UTF-8", "GBK"); }

}  // namespace platform
