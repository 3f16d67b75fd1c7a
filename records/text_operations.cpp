// Searching GBK text: containment, counting and the text between two marks.
#include "records/text_operations.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace records {
namespace {

bool StartsTwoByteCharacter(unsigned char byte) { return byte >= 0x80; }
bool IsAsciiLetter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }
unsigned char FoldAscii(unsigned char byte) { return IsAsciiLetter(byte) ? (byte | 0x20) : byte; }

// Sixteen bytes of text, compared lane by lane.
using Bytes = unsigned char __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Bytes);

Bytes LoadBytes(const unsigned char* at) {
  Bytes bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

template <typename Lanes>
bool NoneSet(Lanes lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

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

// Finds where the bytes of a part occur in one text (ASCII letters folded when asked; bytewise, so a found
// place may still straddle characters). Record files run to millions of bytes and are searched on
// every sighting, so the part's bytes that are rarest in a sample of the text lead the search: in
// a record file every line has a date and an amount, and a plate's letter is rarer than its
// digits or its province's lead byte. A byte that rare is found by memchr itself (each case of a
// folded letter by a memchr of its own); otherwise sixteen places at a time are tested for the
// two rarest bytes. The whole part is compared only where they stand.
class PatternFinder {
 public:
  PatternFinder(std::string_view part, bool foldCase, std::string_view text)
      : part_(part), text_(text), foldCase_(foldCase) {
    if (part.empty()) return;
    const size_t m = part.size();
    size_t firstAt = 0, secondAt = m - 1;
    if (text.size() > kSampleFrom) {
      std::array<std::uint32_t, 256> seen{};
      // A few thousand bytes, spread over the whole text: more would cost a pass of its own.
      const size_t step = std::max<size_t>(kSampleStep, text.size() / kSamples) | 1;
      for (size_t i = 0; i < text.size(); i += step) ++seen[FoldedIfAsked(static_cast<unsigned char>(text[i]))];
      const auto rarity = [&](size_t at) { return seen[FoldedIfAsked(static_cast<unsigned char>(part[at]))]; };
      firstAt = 0;
      for (size_t i = 1; i < m; ++i) {
        if (rarity(i) < rarity(firstAt)) firstAt = i;
      }
      secondAt = firstAt;
      for (size_t i = 0; i < m; ++i) {
        if (i != firstAt && (secondAt == firstAt || rarity(i) < rarity(secondAt))) secondAt = i;
      }
      const size_t sampled = (text.size() + step - 1) / step;
      byMemchr_ = std::uint64_t{rarity(firstAt)} * kMemchrGap <= sampled;
    }
    first_ = Probe(firstAt);
    second_ = Probe(secondAt);
    folds_ = first_.fold[0] != 0 || second_.fold[0] != 0;
    const unsigned char rare = static_cast<unsigned char>(part[firstAt]);
    cases_[0].value = rare;
    cases_[1].value = first_.fold[0] != 0 ? static_cast<unsigned char>(rare ^ 0x20) : rare;
  }

  // The first place at or after `from`, or npos.
  size_t Find(size_t from) {
    const size_t m = part_.size();
    if (m == 0 || text_.size() < m || from > text_.size() - m) return std::string_view::npos;
    if (byMemchr_) return FindByMemchr(from);
    return folds_ ? FindFrom<true>(from) : FindFrom<false>(from);
  }

 private:
  static constexpr size_t kSampleFrom = 256;  // shorter texts: the first and last bytes
  static constexpr size_t kSampleStep = 61;    // prime, so the sample does not follow the lines
  static constexpr size_t kSamples = 4096;
  // memchr leads when the rarest byte stands at most once in this many bytes: a call costs a
  // few dozen cycles, which a stretch this long repays.
  static constexpr std::uint64_t kMemchrGap = 64;

  // Where memchr last found one case of the rarest byte in the text (npos: nowhere up to the end),
  // having searched from `from`. Successive Finds move forward, so one memchr serves every Find
  // up to its hit.
  struct RareCase {
    unsigned char value = 0;
    size_t from = std::string_view::npos;
    size_t at = std::string_view::npos;
  };

  size_t NextOfCase(RareCase& rare, size_t from, size_t end) {
    if (rare.from != std::string_view::npos && rare.from <= from && (rare.at == std::string_view::npos || rare.at >= from)) {
      return rare.at;
    }
    const void* hit = std::memchr(text_.data() + from, rare.value, end - from);
    rare.from = from;
    rare.at = hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - text_.data()) : std::string_view::npos;
    return rare.at;
  }

  size_t FindByMemchr(size_t from) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text_.data());
    const size_t lead = first_.at;
    const size_t end = text_.size() - part_.size() + lead + 1;  // past the last place's rarest byte
    for (size_t at = from + lead; at < end;) {
      const size_t next = std::min(NextOfCase(cases_[0], at, end),
                                   cases_[1].value == cases_[0].value ? std::string_view::npos
                                                                      : NextOfCase(cases_[1], at, end));
      if (next == std::string_view::npos) break;
      if (BytesMatch(data + next - lead)) return next - lead;
      at = next + 1;
    }
    return std::string_view::npos;
  }

  // One byte of the part at its offset, in every lane.
  struct ProbeBytes {
    size_t at = 0;
    Bytes value{};
    Bytes fold{};  // 0x20 where a letter's case is folded: its two cases differ only in that bit
  };

  unsigned char FoldedIfAsked(unsigned char byte) const { return foldCase_ ? FoldAscii(byte) : byte; }

  ProbeBytes Probe(size_t at) const {
    const unsigned char byte = static_cast<unsigned char>(part_[at]);
    const unsigned char foldBit = foldCase_ && IsAsciiLetter(byte) ? 0x20 : 0;
    return {at, Bytes{} + static_cast<unsigned char>(byte | foldBit), Bytes{} + foldBit};
  }

  // The places among the sixteen from `at` where both probed bytes stand, as a lane mask.
  template <bool kFolds>
  auto ProbeHits(const unsigned char* at) const {
    Bytes first = LoadBytes(at + first_.at), second = LoadBytes(at + second_.at);
    if (kFolds) {
      first |= first_.fold;
      second |= second_.fold;
    }
    return (first == first_.value) & (second == second_.value);
  }

  template <bool kFolds>
  size_t FindFrom(size_t at) const {
    const size_t lastPlace = text_.size() - part_.size();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text_.data());
    // The lanes set in a block's mask, in order; each is compared whole.
    const auto verify = [&](size_t block, const auto& hit) -> size_t {
      std::uint64_t halves[2];
      std::memcpy(halves, &hit, sizeof halves);
      for (size_t half = 0; half < 2; ++half) {
        for (std::uint64_t lanes = halves[half]; lanes != 0;) {
          const unsigned bit = static_cast<unsigned>(__builtin_ctzll(lanes));  // a set lane is 0xFF
          const size_t place = block + half * 8 + bit / 8;
          if (BytesMatch(data + place)) return place;
          lanes &= ~(std::uint64_t{0xFF} << bit);
        }
      }
      return std::string_view::npos;
    };
    // Every load stays inside the text: a block's last load ends at its last place's last byte.
    // Four blocks are tested together; hits are rare, and one test of all four costs less.
    constexpr size_t kStep = 4 * kLanes;
    for (; at <= lastPlace && lastPlace - at >= kStep - 1; at += kStep) {
      const auto hit0 = ProbeHits<kFolds>(data + at), hit1 = ProbeHits<kFolds>(data + at + kLanes),
                 hit2 = ProbeHits<kFolds>(data + at + 2 * kLanes), hit3 = ProbeHits<kFolds>(data + at + 3 * kLanes);
      if (NoneSet(hit0 | hit1 | hit2 | hit3)) continue;
      size_t found = verify(at, hit0);
      if (found == std::string_view::npos) found = verify(at + kLanes, hit1);
      if (found == std::string_view::npos) found = verify(at + 2 * kLanes, hit2);
      if (found == std::string_view::npos) found = verify(at + 3 * kLanes, hit3);
      if (found != std::string_view::npos) return found;
    }
    for (; at <= lastPlace; ++at) {
      if ((data[at + first_.at] | first_.fold[0]) == first_.value[0] &&
          (data[at + second_.at] | second_.fold[0]) == second_.value[0] && BytesMatch(data + at)) {
        return at;
      }
    }
    return std::string_view::npos;
  }

  bool BytesMatch(const unsigned char* at) const {
    if (!foldCase_) return std::memcmp(at, part_.data(), part_.size()) == 0;
    for (size_t i = 0; i < part_.size(); ++i) {
      if (FoldAscii(at[i]) != FoldAscii(static_cast<unsigned char>(part_[i]))) return false;
    }
    return true;
  }

  std::string_view part_;
  std::string_view text_;
  bool foldCase_;
  bool folds_ = false;  // a probed byte is a letter whose case is folded
  bool byMemchr_ = false;
  ProbeBytes first_, second_;
  RareCase cases_[2];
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
        finder_(part, foldCase, text),
        walk_(text, start), from_(start) {}

  // The offset of the next match, or npos.
  size_t Next() {
    if (part_.empty()) return std::string_view::npos;
    while (from_ < text_.size()) {
      const size_t candidate = finder_.Find(from_);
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
  return PatternFinder(part, /*foldCase=*/false, text).Find(0) != std::string_view::npos;
}

int CountOccurrences(std::string_view text, std::string_view part) {
  AlignedSearch search(text, part, /*foldCase=*/true, 0);
  int count = 0;
  while (search.Next() != std::string_view::npos) ++count;
  return count;
}

PartSurvey SurveyPart(std::string_view text, std::string_view part, std::string_view continuation) {
  PartSurvey survey;
  if (part.empty()) {
    survey.foundContinued = ContainsText(text, continuation);
    return survey;
  }
  // Every exact occurrence is also one with letters folded, so the folded places hold them all;
  // the count takes those that CountOccurrences would, in the same order.
  PatternFinder finder(part, /*foldCase=*/true, text);
  CharacterWalk walk(text, 0);
  size_t countFrom = 0;
  for (size_t at = finder.Find(0); at != std::string_view::npos; at = finder.Find(at + 1)) {
    if (std::memcmp(text.data() + at, part.data(), part.size()) == 0) {
      survey.found = true;
      if (text.substr(at + part.size()).substr(0, continuation.size()) == continuation) survey.foundContinued = true;
    }
    if (at >= countFrom && MatchesAt(text, at, part, /*foldCase=*/true) && walk.IsCharacterStart(at)) {
      ++survey.count;
      countFrom = at + part.size();
      walk.RestartAt(countFrom);
    }
  }
  return survey;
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
