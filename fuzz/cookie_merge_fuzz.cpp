// Fuzzes the merging of cookies sent with cookies a response set, against the merge written
// out step by step here: trim, split at "; ", new pairs first, old pairs whose name the new
// ones lack, "=deleted" pairs dropped, then exact duplicates dropped from the joined text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/web_request.h"

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Every piece between the separators, empty ones included.
std::vector<std::string> SplitAll(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Each search starts after the last separator found, so "a; ; b" splits into "a", "", "b".
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::vector<std::string> Pairs(std::string_view cookies) {
  std::string text(TrimBlanks(cookies));
  // A trailing ';' becomes "; " so it splits off like any separator: "a=1;" gives the pair "a=1",
  // not "a=1;".
  if (!text.empty() && text.back() == ';') text += ' ';
  std::vector<std::string> pairs;
  for (std::string& piece : SplitAll(text, "; ")) {
    if (!piece.empty()) pairs.push_back(std::move(piece));
  }
  return pairs;
}

std::string_view NameOf(std::string_view pair) { return TrimBlanks(pair.substr(0, pair.find('='))); }

std::string ReferenceMerge(std::string_view oldCookies, std::string_view newCookies) {
  const std::vector<std::string> oldPairs = Pairs(oldCookies);
  std::vector<std::string> merged = Pairs(newCookies);
  // Only the new pairs, counted before old ones are appended, decide whether an old name is taken,
  // so two old pairs sharing a name both stay.
  const std::size_t newCount = merged.size();
  for (const std::string& oldPair : oldPairs) {
    bool named = false;
    for (std::size_t i = 0; i < newCount; ++i) named = named || NameOf(merged[i]) == NameOf(oldPair);
    if (!named) merged.push_back(oldPair);
  }
  std::string joined;
  for (const std::string& pair : merged) {
    // Drops such pairs from either side; old "a=1" is already gone because the new "a=deleted"
    // names a.
    if (pair.size() >= 8 && pair.ends_with("=deleted")) continue;
    joined += pair + "; ";
  }
  // Takes off the last "; "; when every pair was dropped, joined stays empty.
  if (!joined.empty()) joined.resize(joined.size() - 2);
  std::vector<std::string> kept;
  // Keeps the first of each exactly equal pair: "a=1; b=2; a=1" becomes "a=1; b=2", while "a=1"
  // and "a=2" both stay.
  for (std::string& pair : SplitAll(joined, "; ")) {
    if (std::find(kept.begin(), kept.end(), pair) == kept.end()) kept.push_back(std::move(pair));
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "; " : "") + kept[i];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The old cookies take up to 256 bytes from the front; every remaining byte goes to the new
  // cookies.
  const std::string oldCookies = input.ConsumeRandomLengthString(256);
  const std::string newCookies = input.ConsumeRemainingBytesAsString();
  const std::string merged = support::MergeCookies(oldCookies, newCookies);
  if (merged != ReferenceMerge(oldCookies, newCookies)) {
    std::fprintf(stderr, "MergeCookies differs from the step-by-step merge\n");
    std::abort();
  }
  return 0;
}
