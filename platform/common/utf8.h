// The shape of one UTF-8 character, for the text conversions that walk UTF-8 themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The length of the well-formed UTF-8 character at the start of `bytes` (no overlong form, no
// surrogate, nothing above U+10FFFF), or 0 when there is none.
inline std::size_t Utf8CharacterLength(const char* bytes, std::size_t left) {
  const unsigned char lead = bytes[0];
  std::size_t length = 0;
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
  for (std::size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Appends the UTF-8 bytes of the code point `code` (at most U+10FFFF) to `out`.
inline void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace platform
