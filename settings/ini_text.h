// Reading and changing one value in the text of an INI file, on GBK bytes, the way the Windows
// private-profile functions do.
//
// Section and key names match without regard to the case of ASCII letters. A value reads with
// surrounding blanks removed and then one pair of matching surrounding quotes (" or ') removed.
// Only the first section of a name and the first key of a name in it count. Lines whose first
// non-blank character is ';' are comments. A line in a section that has no '=' is a key with
// an empty value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The value of `key` in `section`; nullopt when the section or the key is missing.
std::optional<std::string> ReadIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// The text with `key` in `section` set to `value`:
// - an existing key's line is replaced in place by "key=value" (the key spelled as in the
//   file), keeping that line's line end;
// - a new key goes on a line of its own after the last key of its section (after the section's
//   line when it has none), so comments and blank lines that end the section stay below it;
// - a missing section is appended at the end of the text with the key;
// - an empty value is written as "key=" and the key stays.
// Lines written anew end with "\r\n"; every other byte of the text is kept as it was.
// nullopt when the names or the value cannot be written without changing the file's
// structure: an empty name, a line break anywhere, '=' in the key or a key that starts with '['
// or ';', a ']' in the section name or a section name whose last byte starts a two-byte
// character (it would take the heading's ']'), or blanks around either name.
std::optional<std::string> WithIniValue(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view value);

}  // namespace settings
