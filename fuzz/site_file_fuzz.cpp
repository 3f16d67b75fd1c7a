// Fuzzes the reading of site.ini in every encoding it accepts: the same text as UTF-8 with and
// without a byte-order mark, as UTF-16 of either byte order and as GBK reads alike; a value it takes
// stays within its limit; and a password, written rightly or wrongly, never shows in a refusal.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/harness_checks.h"
#include "platform/common/utf8.h"
#include "platform/text_encoding.h"
#include "support/site_file.h"

namespace {

[[noreturn]] void Fail(const char* what) { fuzz::Fail("site file", what); }

// A password no seed holds: a refusal that shows it quoted the planted line.
constexpr std::string_view kSecret = "Zq8vPw0rd";

// The ways a technician writes a password key, rightly and wrongly; %s stands for the secret.
constexpr const char* kPasswordLines[] = {
    "password=%s",  "password %s",      "password：%s",       "password=%s\tx", "camera_password=%s",
    "camera_password %s", "camera_password＝%s", "camera_password=%s\x01", "%s",  "PASSWORD = \"%s\"",
};

std::string PasswordLine(std::size_t form) {
  std::string line = kPasswordLines[form % std::size(kPasswordLines)];
  line.replace(line.find("%s"), 2, kSecret);
  return line;
}

// The code points of `text` when it is UTF-8 as the reader takes it (well-formed throughout).
bool DecodeUtf8(std::string_view text, std::u32string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += lead;
      ++i;
      continue;
    }
    const std::size_t length = platform::Utf8CharacterLength(text.data() + i, text.size() - i);
    if (length == 0) return false;
    char32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += code;
    i += length;
  }
  return true;
}

std::string Utf16(const std::u32string& codes, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](char32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  for (char32_t code : codes) {
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  return out;
}

bool SameReading(const support::SiteReading& a, const support::SiteReading& b) {
  const support::Site& x = a.site;
  const support::Site& y = b.site;
  return a.refusal == b.refusal && x.intranetParking == y.intranetParking && x.extranetParking == y.extranetParking &&
         x.camera == y.camera && x.intranetGate == y.intranetGate && x.extranetGate == y.extranetGate &&
         x.officialSite == y.officialSite && x.probeSite == y.probeSite && x.probeMarkerUtf8 == y.probeMarkerUtf8 &&
         x.user == y.user && x.password == y.password && x.cameraUser == y.cameraUser &&
         x.cameraPassword == y.cameraPassword && x.southExitName == y.southExitName &&
         x.eastExitName == y.eastExitName && x.loginPageText == y.loginPageText && x.welcomeText == y.welcomeText &&
         x.relogin == y.relogin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t form = input.ConsumeIntegral<std::uint8_t>();
  const bool plant = input.ConsumeBool();
  const std::string before = input.ConsumeRandomLengthString(2048);
  const std::string after = input.ConsumeRemainingBytesAsString();
  const std::string text = plant ? before + "\r\n" + PasswordLine(form) + "\r\n" + after : before + after;

  const support::Site defaults = support::BuiltInSite();
  const support::SiteReading reading = support::ParseSiteText(text, defaults, "site.ini");

  if (reading.refusal.empty()) {
    for (const std::string* value : {&reading.site.camera, &reading.site.user, &reading.site.password,
                                     &reading.site.cameraPassword, &reading.site.southExitName,
                                     &reading.site.welcomeText, &reading.site.probeMarkerUtf8}) {
      // 255 bytes as read; a GBK copy of UTF-8 text is never longer.
      if (value->size() > 255 && *value != defaults.probeMarkerUtf8) Fail("a value over 255 bytes was taken");
    }
  } else if (!reading.refusal.starts_with("site.ini")) {
    Fail("a refusal that does not name the file");
  }
  // The planted password, whatever its line's form, never shows (unless the fuzzed text itself
  // holds the same letters elsewhere).
  if (plant && text.find(kSecret) == text.rfind(kSecret) && reading.refusal.find(kSecret) != std::string::npos) {
    Fail("a refusal shows a password");
  }

  // Every encoding Notepad saves reads the same text alike. (A text that begins with a
  // byte-order mark of its own is another text once a second one is put before it.)
  std::u32string codes;
  if (!text.starts_with("\xEF\xBB\xBF") && DecodeUtf8(text, codes)) {
    for (const std::string& encoded : {"\xEF\xBB\xBF" + text, Utf16(codes, false), Utf16(codes, true)}) {
      if (!SameReading(reading, support::ParseSiteText(encoded, defaults, "site.ini"))) {
        Fail("the same text reads otherwise in another encoding");
      }
    }
    // GBK, where the text has a GBK form that is not UTF-8 too (else it is read as UTF-8).
    const std::string gbk = platform::Utf8ToGbk(text);
    std::u32string unused;
    if (platform::GbkToUtf8(gbk) == text && !DecodeUtf8(gbk, unused) &&
        !SameReading(reading, support::ParseSiteText(gbk, defaults, "site.ini"))) {
      Fail("the same text reads otherwise in GBK");
    }
  }
  return 0;
}
