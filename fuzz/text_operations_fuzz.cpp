// Fuzzes the GBK text searches (ContainsText, CountOccurrences, TextBetween, SurveyPart and the
// ASCII-case comparison) against plain walks written here, one offset or one character at a time.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/text_operations.h"

namespace {

bool StartsTwoByteCharacter(unsigned char byte) { return byte >= 0x80; }

unsigned char FoldAscii(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte; }

// Whether `part` stands in `text` at `at`: the part is walked by characters, the two bytes of
// one of its two-byte characters compared exactly, its single bytes folded when asked.
bool PartAt(std::string_view text, std::size_t at, std::string_view part, bool foldCase) {
  if (text.size() < at || text.size() - at < part.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const unsigned char p = part[i];
    const unsigned char t = text[at + i];
    if (StartsTwoByteCharacter(p)) {
      if (p != t) return false;
      if (i + 1 < part.size()) {
        ++i;
        if (part[i] != text[at + i]) return false;
      }
    } else if ((foldCase ? FoldAscii(p) != FoldAscii(t) : p != t)) {
      return false;
    }
  }
  return true;
}

bool ReferenceContains(std::string_view text, std::string_view part) {
  if (text.empty() || part.empty()) return false;
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
    if (text.substr(at, part.size()) == part) return true;
  }
  return false;
}

// The first match at a character start at or after `from`, walking the text by characters
// from `from` (itself taken as a character start).
std::size_t ReferenceFindAligned(std::string_view text, std::string_view part, std::size_t from) {
  for (std::size_t at = from; at < text.size(); at += StartsTwoByteCharacter(text[at]) ? 2 : 1) {
    if (PartAt(text, at, part, /*foldCase=*/false)) return at;
  }
  return std::string_view::npos;
}

int ReferenceCount(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  int count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (PartAt(text, at, part, /*foldCase=*/true)) {
      ++count;
      at += part.size();
    } else {
      at += StartsTwoByteCharacter(text[at]) ? 2 : 1;
    }
  }
  return count;
}

std::string ReferenceBetween(std::string_view text, std::string_view startMark, std::string_view endMark) {
  if (startMark.empty() || endMark.empty()) return {};
  const std::size_t start = ReferenceFindAligned(text, startMark, 0);
  if (start == std::string_view::npos) return {};
  const std::size_t afterStart = start + startMark.size();
  const std::size_t end = ReferenceFindAligned(text, endMark, afterStart);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(afterStart, end - afterStart));
}

[[noreturn]] void Fail(const char* what, std::string_view text, std::string_view part) {
  std::fprintf(stderr, "%s differs from the reference walk (text %zu bytes, part %zu bytes)\n", what,
               text.size(), part.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string part = input.ConsumeRandomLengthString(16);
  const std::string endMark = input.ConsumeRandomLengthString(16);
  const std::string text = input.ConsumeRemainingBytesAsString();

  if (records::ContainsText(text, part) != ReferenceContains(text, part)) Fail("ContainsText", text, part);
  if (records::CountOccurrences(text, part) != ReferenceCount(text, part)) Fail("CountOccurrences", text, part);
  if (records::TextBetween(text, part, endMark) != ReferenceBetween(text, part, endMark)) {
    Fail("TextBetween", text, part);
  }
  const records::PartSurvey survey = records::SurveyPart(text, part, endMark);
  if (survey.found != ReferenceContains(text, part) ||
      survey.foundContinued != ReferenceContains(text, part + endMark) ||
      survey.count != ReferenceCount(text, part)) {
    Fail("SurveyPart", text, part);
  }
  const std::string_view head = std::string_view(text).substr(0, part.size());
  if (records::SameTextIgnoringAsciiCase(head, part) != (head.size() == part.size() && PartAt(head, 0, part, true))) {
    Fail("SameTextIgnoringAsciiCase", head, part);
  }
  return 0;
}
