// GBK <-> UTF-16 <-> UTF-8 through MultiByteToWideChar and WideCharToMultiByte with code page
// 936 named explicitly.
//
// The whole text is converted in one call when it is well formed; only a text holding a byte or
// character the other side cannot take is walked character by character, so that each bad one
// becomes exactly one '?' as the iconv conversion of the Linux backend does it.
#include "platform/win32/win_text.h"

#include <windows.h>

#include "platform/common/utf8.h"
#include "platform/text_encoding.h"

namespace win32 {
namespace {

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The wide text of `bytes` in `codePage`, or false when some byte sequence is invalid there.
bool StrictToWide(unsigned codePage, std::string_view bytes, std::wstring& out) {
  out.clear();
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return false;
  out.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, out.data(), length) == length;
}

// The GBK bytes of `wide`, or false when code page 936 cannot hold some character of it.
bool StrictToGbk(std::wstring_view wide, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                         nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  out.resize(static_cast<size_t>(length));
  return WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), length, nullptr,
                             &usedDefault) == length &&
         !usedDefault;
}

bool IsGbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsGbkTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// Walks what the strict conversion refused.
std::wstring GbkToWideByCharacter(std::string_view gbk) {
  std::wstring out;
  std::wstring one;
  for (size_t i = 0; i < gbk.size();) {
    const unsigned char lead = gbk[i];
    const size_t length = IsGbkLead(lead) && i + 1 < gbk.size() && IsGbkTrail(gbk[i + 1]) ? 2 : 1;
    if (StrictToWide(kGbkCodePage, gbk.substr(i, length), one)) {
      out += one;
      i += length;
    } else {
      out += L'?';
      i += 1;  // a lead byte whose pair is unassigned: its second byte may start a character
    }
  }
  return out;
}

std::string WideToGbkByCharacter(std::wstring_view wide) {
  std::string out;
  std::string one;
  for (size_t i = 0; i < wide.size();) {
    const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                      wide[i + 1] <= 0xDFFF;
    const size_t length = pair ? 2 : 1;
    out += StrictToGbk(wide.substr(i, length), one) ? one : std::string("?");
    i += length;
  }
  return out;
}

}  // namespace

std::wstring GbkToWide(std::string_view gbk) {
  std::wstring wide;
  if (StrictToWide(kGbkCodePage, gbk, wide)) return wide;
  return GbkToWideByCharacter(gbk);
}

std::string WideToGbk(std::wstring_view wide) {
  std::string gbk;
  if (StrictToGbk(wide, gbk)) return gbk;
  return WideToGbkByCharacter(wide);
}

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace win32

namespace platform {

std::string GbkToUtf8(std::string_view gbk) {
  if (win32::IsAscii(gbk)) return std::string(gbk);
  return win32::WideToUtf8(win32::GbkToWide(gbk));
}

std::string Utf8ToGbk(std::string_view utf8) {
  if (win32::IsAscii(utf8)) return std::string(utf8);
  std::wstring wide;
  if (win32::StrictToWide(CP_UTF8, utf8, wide)) return win32::WideToGbk(wide);
  // Malformed UTF-8: each bad byte is one '?', each well-formed character converts on its own.
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = Utf8CharacterLength(utf8.data() + i, utf8.size() - i);
    if (length == 0) {
      out += static_cast<unsigned char>(utf8[i]) < 0x80 ? utf8[i] : '?';
      i += 1;
      continue;
    }
    win32::StrictToWide(CP_UTF8, utf8.substr(i, length), wide);
    out += win32::WideToGbk(wide);
    i += length;
  }
  return out;
}

}  // namespace platform
