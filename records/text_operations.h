// Searching GBK text: containment, counting and the text between two marks.
//
// GBK text is walked one character at a time: a byte of 0x80 or above starts a two-byte
// character and its second byte is stepped over with it, whatever that byte is. A search that
// is "character-aligned" only matches at such character starts, so the second byte of one
// character and the first byte of the next are never taken for a character of their own.
#pragma once

#include <string>
#include <string_view>

namespace records {

// True when the bytes of `part` occur in `text` at any byte offset, compared exactly. False when
// either is empty.
bool ContainsText(std::string_view text, std::string_view part);

// Non-overlapping, character-aligned matches of `part` in `text`, with single-byte ASCII letters
// compared without regard to case (the bytes of two-byte characters are compared exactly).
// After a match the count resumes at the first byte after it. 0 when `part` is empty.
int CountOccurrences(std::string_view text, std::string_view part);

// ContainsText(text, part), ContainsText(text, part + continuation) and
// CountOccurrences(text, part), from one pass over the text: a sighting asks all three of a
// record file that grows to megabytes.
struct PartSurvey {
  bool found = false;
  bool foundContinued = false;
  int count = 0;
};
PartSurvey SurveyPart(std::string_view text, std::string_view part, std::string_view continuation);

// The bytes strictly between the first character-aligned `startMark` and the first
// character-aligned `endMark` that begins at or after the first byte after the whole start
// mark. Case-sensitive. Empty when either mark is missing or empty.
// TextBetween("应收:5元", "应收:", "元") == "5"; TextBetween("应收:5", "应收:", "元") == "".
std::string TextBetween(std::string_view text, std::string_view startMark, std::string_view endMark);

// Whole-text equality with single-byte ASCII letters compared without regard to case; the
// bytes of two-byte characters are compared exactly. Used for names such as INI sections/keys.
bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace records
