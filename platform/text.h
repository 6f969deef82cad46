// Text helpers shared by the whole stack: UTF-8 <-> UTF-16, the 7-bit wire
// encoding, case-insensitive comparison and the separator splitting rule.
// Strings inside the stack are UTF-8 std::string; UTF-16 appears only where
// code units are counted (JSON escapes, the 7-bit encoding, Win32 calls).
// Every function here is pure and safe to call from any thread.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Raised by the throwing conversions when input is not valid UTF-8/UTF-16.
class encoding_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict decoding: overlong forms, surrogate code points, values above
// U+10FFFF and truncated sequences are all rejected (nullopt).
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);
// Unpaired surrogates are rejected (nullopt).
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);
bool is_valid_utf8(std::string_view bytes);

// Throwing forms of the above, for callers that treat bad text as an error
// of the message or request being handled.
std::u16string from_utf8(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

// One byte per UTF-16 code unit: the unit itself below 128, "?" otherwise.
// A character outside the BMP therefore becomes "??".
std::string to_7bit(std::u16string_view utf16);
// Same, for a UTF-8 text; throws encoding_error when it is not valid UTF-8.
std::string to_7bit(std::string_view utf8);

// Only the 26 ASCII letters are folded; every other byte compares exactly.
bool equals_ascii_ci(std::string_view a, std::string_view b);
int compare_ascii_ci(std::string_view a, std::string_view b);
std::string to_upper_ascii(std::string_view s);
std::string to_lower_ascii(std::string_view s);

// Case-insensitive comparison of item names as a user of the desktop
// expects it: letters beyond ASCII ("É" and "é") fold too. Invalid UTF-8
// falls back to the ASCII rule.
bool equals_locale_ci(std::string_view a, std::string_view b);

// The splitting rule of every wire text: each separator ends one piece,
// which may be empty; the text after the last separator is a piece only
// when it is not empty; the empty text gives no pieces. No escaping.
// An empty separator yields the whole text as one piece (if not empty).
std::vector<std::string> split(std::string_view text, std::string_view separator);

// Pieces joined with the separator between them.
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

}  // namespace platform::text
