// Fuzzes the rewriting of header names against a plain walk: lines split at "\r\n", lines
// without ':' dropped, the first letter of the name and each letter after a '-' in it
// upper-cased, every other byte kept; the rewrite of a rewrite changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/web_request.h"

namespace {

std::string ReferenceNormalise(std::string_view headers) {
  std::string out;
  std::size_t start = 0;
  while (start <= headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    if (end == std::string_view::npos) end = headers.size();
    std::string line(headers.substr(start, end - start));
    start = end + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    bool partStart = true;
    for (std::size_t i = 0; i < colon; ++i) {
      if (partStart && line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
      partStart = line[i] == '-';
    }
    // A kept line holds a ':', so an empty text means no line was kept yet.
    if (!out.empty()) out += "\r\n";
    out += line;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string headers(reinterpret_cast<const char*>(data), size);
  const std::string normalised = support::NormaliseHeaderNames(headers);
  if (normalised != ReferenceNormalise(headers)) {
    std::fprintf(stderr, "NormaliseHeaderNames differs from the plain walk\n");
    std::abort();
  }
  if (support::NormaliseHeaderNames(normalised) != normalised) {
    std::fprintf(stderr, "NormaliseHeaderNames changed its own output\n");
    std::abort();
  }
  return 0;
}
