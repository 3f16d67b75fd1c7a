// Fuzzes the GBK <-> UTF-8 conversions with any bytes: the output is always well-formed in its
// encoding, ASCII passes unchanged, each malformed byte and each character the target cannot
// hold becomes one '?', and the characters that convert come back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness_checks.h"
#include "platform/text_encoding.h"

namespace {

// One step of a strict UTF-8 walk: a well-formed character (no overlong forms, no surrogates,
// nothing above U+10FFFF) or one malformed byte.
struct Utf8Unit {
  std::string_view bytes;
  bool wellFormed = false;
  std::uint32_t code = 0;
};

std::vector<Utf8Unit> Utf8Units(std::string_view text) {
  std::vector<Utf8Unit> units;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = text[i];
    std::size_t length = 0;
    std::uint32_t code = 0, minimum = 0;
    if (lead < 0x80) length = 1, code = lead;
    else if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07, minimum = 0x10000;
    bool wellFormed = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      const unsigned char next = text[i + k];
      wellFormed = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    wellFormed = wellFormed && code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!wellFormed) length = 1;
    units.push_back({text.substr(i, length), wellFormed, code});
    i += length;
  }
  return units;
}

// GBK as glibc writes it: ASCII, the single byte 0x80 (the euro sign), or a lead byte 0x81-0xFE
// with a second byte 0x40-0xFE other than 0x7F.
bool IsWellFormedGbk(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = text[i];
    if (byte <= 0x80) continue;
    if (byte == 0xFF || i + 1 == text.size()) return false;
    const unsigned char second = text[++i];
    if (second < 0x40 || second == 0x7F || second == 0xFF) return false;
  }
  return true;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// glibc's iconv drops Unicode's invisible tag characters (language tags) without a word.
bool IsTagCharacter(std::uint32_t code) { return code >= 0xE0000 && code <= 0xE007F; }

[[noreturn]] void Fail(const char* what) { fuzz::Fail("text encoding", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // GBK -> UTF-8: well-formed UTF-8 whose characters all go back to GBK.
  const std::string utf8 = platform::GbkToUtf8(input);
  for (const Utf8Unit& unit : Utf8Units(utf8)) {
    if (!unit.wellFormed) Fail("GbkToUtf8 gave malformed UTF-8");
  }
  if (IsAscii(input) && utf8 != input) Fail("GbkToUtf8 changed ASCII text");
  if (platform::GbkToUtf8(platform::Utf8ToGbk(utf8)) != utf8) Fail("a character from GBK did not go back to GBK");

  // UTF-8 -> GBK: well-formed GBK; read back, each unit of the input is itself or one '?'.
  const std::string gbk = platform::Utf8ToGbk(input);
  if (!IsWellFormedGbk(gbk)) Fail("Utf8ToGbk gave malformed GBK");
  if (IsAscii(input) && gbk != input) Fail("Utf8ToGbk changed ASCII text");
  const std::vector<Utf8Unit> sent = Utf8Units(input);
  const std::string backText = platform::GbkToUtf8(gbk);
  const std::vector<Utf8Unit> back = Utf8Units(backText);
  std::size_t b = 0;
  for (const Utf8Unit& unit : sent) {
    if (unit.wellFormed && IsTagCharacter(unit.code)) continue;
    if (b == back.size()) Fail("Utf8ToGbk lost characters");
    const bool replaced = back[b].bytes == "?";
    if (!unit.wellFormed && !replaced) Fail("a malformed UTF-8 byte did not become one '?'");
    if (unit.wellFormed && back[b].bytes != unit.bytes && !(replaced && unit.code >= 0x80)) {
      Fail("a character did not convert to itself or to one '?'");
    }
    ++b;
  }
  if (b != back.size()) Fail("Utf8ToGbk gave more characters than it was given");
  return 0;
}
