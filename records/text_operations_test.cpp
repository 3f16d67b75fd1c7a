// Containment, counting and the text between marks on GBK bytes.
#include "records/text_operations.h"

#include <gtest/gtest.h>

#include <random>

namespace records {
namespace {

// In GBK, 南门 is C4CF C3C5; its middle bytes CF C3 are the character 厦. 丄 (81 41) and 乤
// (81 61) differ only in a second byte that happens to be an ASCII letter.
const std::string kSouthGate = "南门";
// This occurs in kSouthGate only at byte offset 1, across the boundary between its two characters,
// so it tells bytewise matching apart from character-aligned matching.
const std::string kMisaligned = "厦";

// ContainsText is bytewise and exact: it finds kMisaligned inside kSouthGate, and unlike the
// counting below it does not fold letters.
TEST(ContainsText, MatchesBytesAnywhereExactly) {
  struct Case {
    const char* name;
    std::string text;
    std::string part;
    bool expected;
  } cases[] = {
      {"plate inside a line", "粤B12345发现时间：2024年03月08日", "粤B12345", true},
      {"letters are case-sensitive", "粤B12345", "粤b12345", false},
      {"any byte offset, even across characters", kSouthGate, kMisaligned, true},
      {"empty part", "abc", "", false},
      {"empty text", "", "a", false},
      {"part longer than text", "粤B", "粤B1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsText(c.text, c.part), c.expected) << c.name;
}

// In "aaa", the match at 0 resumes the count at 2, where one byte is too short for "aa". In
// kSouthGate + kMisaligned, the bytes at offset 1 straddle two characters, so only the copy at
// offset 4 counts. In 丄丄 the lead byte 81 matches, but the second byte 41 is compared exactly
// against 61. A trailing lead byte with no second byte adds nothing.
TEST(CountOccurrences, CountsAlignedMatchesIgnoringAsciiCase) {
  struct Case {
    const char* name;
    std::string text;
    std::string part;
    int expected;
  } cases[] = {
      {"none", "粤A11111\r\n", "粤B12345", 0},
      {"one per line", "粤B12345 a\r\n粤B12345 b\r\n粤B12345 c\r\n", "粤B12345", 3},
      {"ASCII letters fold", "粤b12345\r\n粤B12345\r\n", "粤B12345", 2},
      {"matches never overlap", "aaaa", "aa", 2},
      {"resumes right after a match", "aaa", "aa", 1},
      {"not across two characters", kSouthGate + kSouthGate, kMisaligned, 0},
      {"aligned after misaligned bytes", kSouthGate + kMisaligned, kMisaligned, 1},
      {"second bytes are not folded", "丄丄", "乤", 0},
      {"rotated plate of a payment line is not the plate",
       "B12345粤移动支付已收费:5元 南门出口 收费时间2024年03月08日", "粤B12345", 0},
      {"a lone lead byte at the end", std::string("粤B\xD4"), "粤B", 1},
      {"empty part", "abc", "", 0},
      {"empty text", "", "abc", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountOccurrences(c.text, c.part), c.expected) << c.name;
}

// found and foundContinued test exact bytes at any offset, while count follows CountOccurrences. A
// lower-case plate therefore counts without being found, and kMisaligned is found across
// characters yet counted 0. An empty continuation makes foundContinued equal found; with an empty
// part, only the continuation is searched.
TEST(SurveyPart, AnswersTheThreeQuestionsOfASighting) {
  struct Case {
    const char* name;
    std::string text;
    std::string part;
    std::string continuation;
    PartSurvey expected;
  } cases[] = {
      {"absent", "粤A11111发现时间：2024年03月07日\r\n", "粤B12345", "发现时间：2024年03月08日", {false, false, 0}},
      {"earlier days", "粤B12345发现时间：2024年03月01日\r\n粤b12345发现时间：2024年03月05日\r\n", "粤B12345",
       "发现时间：2024年03月08日", {true, false, 2}},
      {"today", "粤B12345发现时间：2024年03月01日\r\n粤B12345发现时间：2024年03月08日\r\n", "粤B12345",
       "发现时间：2024年03月08日", {true, true, 2}},
      // Only the exact bytes are found; the count folds letters.
      {"lower case only", "粤b12345发现时间：2024年03月08日", "粤B12345", "发现时间：2024年03月08日", {false, false, 1}},
      {"across characters only", kSouthGate + kSouthGate, kMisaligned, "", {true, true, 0}},
      {"continuation past the end", "粤B12345发现", "粤B12345", "发现时间", {true, false, 1}},
      {"empty part", "abc", "", "", {false, false, 0}},
      {"empty part, the continuation alone", "abc", "", "bc", {false, true, 0}},
  };
  for (const Case& c : cases) {
    const PartSurvey survey = SurveyPart(c.text, c.part, c.continuation);
    EXPECT_EQ(survey.found, c.expected.found) << c.name;
    EXPECT_EQ(survey.foundContinued, c.expected.foundContinued) << c.name;
    EXPECT_EQ(survey.count, c.expected.count) << c.name;
  }
}

// In the "end mark not across characters" case, "<" is at 0, so the end search starts at 1 as a
// known character start. The kMisaligned bytes at 2 fall inside the character that starts at 1,
// and the copy at 5 starts a character, so bytes 1 to 4 (kSouthGate) are returned. In "ab5b", the
// b at 1 lies inside the start mark, so the end is the b at 3.
TEST(TextBetween, TakesBytesBetweenAlignedMarks) {
  struct Case {
    const char* name;
    std::string text;
    std::string start;
    std::string end;
    std::string expected;
  } cases[] = {
      {"amount", "应收:5元", "应收:", "元", "5"},
      {"two digits", "应收:12元", "应收:", "元", "12"},
      {"no end mark", "应收:5", "应收:", "元", ""},
      {"no start mark", "5元", "应收:", "元", ""},
      {"end mark before the start mark only", "元应收:5", "应收:", "元", ""},
      {"first start mark, first end mark after it", "应收:5元应收:7元", "应收:", "元", "5"},
      {"end mark searched after the whole start mark", "ab5b", "ab", "b", "5"},
      {"adjacent marks", "应收:元", "应收:", "元", ""},
      {"start mark not across characters", kSouthGate + "x|", kMisaligned, "|", ""},
      {"end mark not across characters", "<" + kSouthGate + kMisaligned, "<", kMisaligned, kSouthGate},
      {"case-sensitive", "AB5C", "ab", "c", ""},
      {"empty start mark", "应收:5元", "", "元", ""},
      {"empty end mark", "应收:5元", "应收:", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected) << c.name;
}

TEST(SameTextIgnoringAsciiCase, FoldsOnlySingleByteLetters) {
  EXPECT_TRUE(SameTextIgnoringAsciiCase("Config配置", "cONFIG配置"));
  EXPECT_FALSE(SameTextIgnoringAsciiCase("丄", "乤"));
  // Unequal lengths fail before any byte is compared; two empty texts are equal.
  EXPECT_FALSE(SameTextIgnoringAsciiCase("配置", "配置 "));
  EXPECT_TRUE(SameTextIgnoringAsciiCase("", ""));
}

// The counting and the mark searches skip ahead with memchr and re-find character starts from
// nearby ASCII; compare them with a plain walk over every character on random texts made of
// bytes that stress both (lead bytes, letters as second bytes, runs without ASCII).
int ReferenceCount(const std::string& text, const std::string& part) {
  // Folds only A to Z, the same single-byte rule the code under test applies.
  auto fold = [](unsigned char b) { return (b >= 'A' && b <= 'Z') ? b + 32 : b; };
  int count = 0;
  // The walk visits character starts only: a match jumps over the whole part, and anything else
  // steps one character, which is two bytes for a lead byte.
  for (size_t i = 0; i < text.size();) {
    bool match = i + part.size() <= text.size();
    for (size_t k = 0; match && k < part.size();) {
      const unsigned char p = part[k];
      if (p >= 0x80) {
        // A lead byte and the byte after it are compared exactly. When the part ends in a lone
        // lead byte, only that byte is compared.
        match = text[i + k] == part[k] && (k + 1 >= part.size() || text[i + k + 1] == part[k + 1]);
        k += 2;
      } else {
        match = fold(p) == fold(text[i + k]);
        ++k;
      }
    }
    // Without this guard, an empty part would match at every character.
    if (match && !part.empty()) {
      ++count;
      i += part.size();
    } else {
      i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
    }
  }
  return count;
}

// Tries each character start from `from`, taking `from` itself to be a start, as TextBetween does
// for the byte after the start mark.
size_t ReferenceFind(const std::string& text, const std::string& part, size_t from) {
  for (size_t i = from; i < text.size(); i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1) {
    if (text.compare(i, part.size(), part) == 0 && i + part.size() <= text.size()) return i;
  }
  return std::string::npos;
}

// The end mark is searched from the byte after the whole start mark, as TextBetween does; a
// missing mark gives empty text.
std::string ReferenceBetween(const std::string& text, const std::string& start, const std::string& end) {
  const size_t s = ReferenceFind(text, start, 0);
  if (s == std::string::npos) return "";
  const size_t e = ReferenceFind(text, end, s + start.size());
  if (e == std::string::npos) return "";
  return text.substr(s + start.size(), e - s - start.size());
}

TEST(TextSearch, AgreesWithAPlainCharacterWalkOnRandomTexts) {
  // The alphabet holds the bytes of kSouthGate, of 丄 and 乤, another lead byte, ASCII letters, a
  // digit and line ends. Random texts are therefore full of lead bytes, letters as second bytes
  // and misaligned copies.
  const std::string alphabet = "aAbB1\r\n\xC4\xCF\xC3\xC5\x81\x41\x61\xD4";
  // The fixed seed makes every round repeatable, and each ASSERT stops at the first disagreement
  // and reports its round.
  std::mt19937 random(20240308);
  auto randomText = [&](size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    // Texts stay under 200 bytes, below the 256 from which PatternFinder samples rarity, so these
    // rounds use the probe on the part's first and last bytes.
    const std::string text = randomText(random() % 200);
    const std::string part = randomText(1 + random() % 3);
    const std::string end = randomText(1 + random() % 2);
    ASSERT_EQ(CountOccurrences(text, part), ReferenceCount(text, part)) << "round " << round;
    ASSERT_EQ(TextBetween(text, part, end), ReferenceBetween(text, part, end)) << "round " << round;
  }
}

// An empty part gives false, as in ContainsText; std::string::find would report an empty part as
// found.
bool ReferenceContains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

// Long texts take the other search: the part's rarest bytes, judged from a sample of the text,
// lead it, by memchr when they are rare enough. The texts here have a common ground of other
// bytes and parts of bytes both rare and common, letters among them.
TEST(TextSearch, LongTextsAgreeWithAPlainWalk) {
  const std::string ground = "0123456789\xD4\xC2\xC8\xD5 \r\n";  // digits, 月 日, blanks
  const std::string rare = "aAbB\xC1\x41\x61\xD4";
  std::mt19937 random(20240309);
  auto randomText = [&](size_t length, unsigned rarePercent) {
    std::string s;
    for (size_t i = 0; i < length; ++i) {
      const std::string& from = random() % 100 < rarePercent ? rare : ground;
      s += from[random() % from.size()];
    }
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    // Texts of 300 to 20299 bytes are above the sampling threshold. The rare share cycles from 1
    // to 20 percent, so against kMemchrGap of 64 some rounds can have rare bytes sparse enough for
    // the memchr lead, and others dense enough for the sixteen-lane probe.
    const std::string text = randomText(300 + random() % 20000, 1 + round % 20);
    // Parts of 1 to 8 bytes draw 30 to 99 percent of their bytes from the rare set, so their
    // rarest byte is usually a letter or a lead byte.
    const std::string part = randomText(1 + random() % 8, 30 + round % 70);
    // The continuation may be empty. It also serves as TextBetween's end mark, where an empty mark
    // gives empty text in both versions.
    const std::string continuation = randomText(random() % 3, 50);
    ASSERT_EQ(ContainsText(text, part), ReferenceContains(text, part)) << "round " << round;
    ASSERT_EQ(CountOccurrences(text, part), ReferenceCount(text, part)) << "round " << round;
    const PartSurvey survey = SurveyPart(text, part, continuation);
    ASSERT_EQ(survey.found, ReferenceContains(text, part)) << "round " << round;
    // foundContinued is checked against a plain find of part and continuation joined.
    ASSERT_EQ(survey.foundContinued, ReferenceContains(text, part + continuation)) << "round " << round;
    ASSERT_EQ(survey.count, ReferenceCount(text, part)) << "round " << round;
    ASSERT_EQ(TextBetween(text, part, continuation), ReferenceBetween(text, part, continuation)) << "round " << round;
  }
}

}  // namespace
}  // namespace records
