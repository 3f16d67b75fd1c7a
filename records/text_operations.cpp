// Searching GBK text: containment, counting and the text between two marks.
#include "records/text_operations.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace records {
namespace {

bool StartsTwoByteCharacter(unsigned char byte) { return byte >= 0x80; }
bool IsAsciiLetter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }
unsigned char FoldAscii(unsigned char byte) { return IsAsciiLetter(byte) ? (byte | 0x20) : byte; }

// Whether `part` occurs in `text` at `at`, walking both by characters: the bytes of a two-byte
// character are compared exactly, single bytes with ASCII letters folded when `foldCase`.
bool MatchesAt(std::string_view text, size_t at, std::string_view part, bool foldCase) {
  if (at > text.size() || text.size() - at < part.size()) return false;
  if (!foldCase) return std::memcmp(text.data() + at, part.data(), part.size()) == 0;
  for (size_t i = 0; i < part.size();) {
    const unsigned char p = part[i];
    const unsigned char t = text[at + i];
    if (StartsTwoByteCharacter(p)) {
      if (p != t) return false;
      if (i + 1 < part.size() && part[i + 1] != text[at + i + 1]) return false;
      i += 2;
    } else {
      if (FoldAscii(p) != FoldAscii(t)) return false;
      ++i;
    }
  }
  return true;
}

// Finds where the bytes of a part occur (ASCII letters folded when asked; bytewise, so a found
// place may still straddle characters), skipping ahead by the last byte of each window as
// Horspool's search does. Record files run to millions of bytes and are searched several times
// per sighting; a first-byte scan would stop at every line, since plates share their first
// character.
class PatternFinder {
 public:
  PatternFinder(std::string_view part, bool foldCase) : part_(part), foldCase_(foldCase) {
    const size_t m = part.size();
    std::fill(std::begin(skip_), std::end(skip_), m);
    for (size_t i = 0; i + 1 < m; ++i) {
      const unsigned char byte = part[i];
      skip_[byte] = m - 1 - i;
      if (foldCase && IsAsciiLetter(byte)) skip_[byte ^ 0x20] = m - 1 - i;
    }
  }

  // The first place at or after `from`, or npos.
  size_t Find(std::string_view text, size_t from) const {
    const size_t m = part_.size();
    if (m == 0 || text.size() < m) return std::string_view::npos;
    const unsigned char last = part_[m - 1];
    const unsigned char lastOtherCase = (foldCase_ && IsAsciiLetter(last)) ? (last ^ 0x20) : last;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = from; at <= text.size() - m;) {
      const unsigned char byte = data[at + m - 1];
      if ((byte == last || byte == lastOtherCase) && BytesMatch(data + at)) return at;
      at += skip_[byte];
    }
    return std::string_view::npos;
  }

 private:
  bool BytesMatch(const unsigned char* at) const {
    if (!foldCase_) return std::memcmp(at, part_.data(), part_.size() - 1) == 0;
    for (size_t i = 0; i + 1 < part_.size(); ++i) {
      if (FoldAscii(at[i]) != FoldAscii(static_cast<unsigned char>(part_[i]))) return false;
    }
    return true;
  }

  std::string_view part_;
  bool foldCase_;
  size_t skip_[256];
};

// Tells whether a byte offset is the start of a character in a walk that began at a known
// character start. Candidates are asked about in increasing order, and each question only looks
// at bytes after the previous answer, so a whole search stays linear in the text.
class CharacterWalk {
 public:
  CharacterWalk(std::string_view text, size_t start) : text_(text), known_(start) {}

  bool IsCharacterStart(size_t at) {
    if (at < known_) return false;
    size_t position = known_;
    // A byte below 0x80 always ends a character, whether it is a character of its own or the
    // second byte of one, so the byte after it starts a character. Resuming from the last such
    // byte before `at` keeps the walk short.
    for (size_t k = at; k > known_; --k) {
      if (!StartsTwoByteCharacter(text_[k - 1])) {
        position = k;
        break;
      }
    }
    while (position < at) position += StartsTwoByteCharacter(text_[position]) ? 2 : 1;
    known_ = position;
    return position == at;
  }

  // A match moved the walk on: the next character starts at `at`.
  void RestartAt(size_t at) { known_ = at; }

 private:
  std::string_view text_;
  size_t known_;
};

// Character-aligned search of one part through a text, resumable from the end of each match.
class AlignedSearch {
 public:
  AlignedSearch(std::string_view text, std::string_view part, bool foldCase, size_t start)
      : text_(text), part_(part), foldCase_(foldCase),
        finder_(part, foldCase),
        walk_(text, start), from_(start) {}

  // The offset of the next match, or npos.
  size_t Next() {
    if (part_.empty()) return std::string_view::npos;
    while (from_ < text_.size()) {
      const size_t candidate = finder_.Find(text_, from_);
      if (candidate == std::string_view::npos) break;
      from_ = candidate + 1;
      if (MatchesAt(text_, candidate, part_, foldCase_) && walk_.IsCharacterStart(candidate)) {
        from_ = candidate + part_.size();
        walk_.RestartAt(from_);
        return candidate;
      }
    }
    from_ = text_.size();
    return std::string_view::npos;
  }

 private:
  std::string_view text_;
  std::string_view part_;
  bool foldCase_;
  PatternFinder finder_;
  CharacterWalk walk_;
  size_t from_;
};

}  // namespace

bool ContainsText(std::string_view text, std::string_view part) {
  if (text.empty() || part.empty()) return false;
  return PatternFinder(part, /*foldCase=*/false).Find(text, 0) != std::string_view::npos;
}

int CountOccurrences(std::string_view text, std::string_view part) {
  AlignedSearch search(text, part, /*foldCase=*/true, 0);
  int count = 0;
  while (search.Next() != std::string_view::npos) ++count;
  return count;
}

std::string TextBetween(std::string_view text, std::string_view startMark, std::string_view endMark) {
  if (startMark.empty() || endMark.empty()) return {};
  const size_t start = AlignedSearch(text, startMark, /*foldCase=*/false, 0).Next();
  if (start == std::string_view::npos) return {};
  const size_t afterStart = start + startMark.size();
  const size_t end = AlignedSearch(text, endMark, /*foldCase=*/false, afterStart).Next();
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(afterStart, end - afterStart));
}

bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && MatchesAt(a, 0, b, /*foldCase=*/true);
}

}  // namespace records
