/*
 * Tests the text helpers: split on a separator of any length and its inverse join, strict
 * UTF-8/UTF-16 conversion, reduction to 7-bit text, and case-insensitive comparison by ASCII or by
 * locale.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace text = platform::text;

namespace {

TEST(Split, FollowsTheWireRule) {
    struct Case {
        const char* text;
        const char* sep;
        std::vector<std::string> pieces;
    };
    // The rule these cases fix: one trailing empty piece is dropped, empty text gives no pieces, a
    // lone separator gives one empty piece, and inner empty pieces are kept.
    const Case cases[] = {
        {"a|b|", "|", {"a", "b"}},
        {"a||b", "|", {"a", "", "b"}},
        {"", "|", {}},
        {"|", "|", {""}},
        {"a", "|", {"a"}},
        {"a#**#b", "#**#", {"a", "b"}},
        {"a#**#", "#**#", {"a"}},
        {"#**#b", "#**#", {"", "b"}},
        {"a#**##**#b", "#**#", {"a", "", "b"}},
        {"x#*#y#*#", "#*#", {"x", "y"}},
        {"p*_*q", "*_*", {"p", "q"}},
        {"1.2.3.4$2020", "$", {"1.2.3.4", "2020"}},
        {"one\ntwo\n", "\n", {"one", "two"}},
        {"a;b,c", ";", {"a", "b,c"}},
        // Overlapping separators are taken from the left, with no escaping.
        {"a#**#**#b", "#**#", {"a", "**#b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::split(c.text, c.sep), c.pieces) << "text '" << c.text << "' sep '" << c.sep << "'";
    }
}

// A trailing empty piece would be lost, e.g. {"a", ""} joins to "a#**#", which splits back to
// {"a"}.
TEST(Split, JoinIsItsInverseForNonEmptyLastPiece) {
    const std::vector<std::string> pieces{"a", "", "b"};
    EXPECT_EQ(text::split(text::join(pieces, "#**#"), "#**#"), pieces);
}

TEST(Utf, RoundTripsAllPlanes) {
    // One code point each of 1, 2, 3 and 4 UTF-8 bytes.
    const std::string s = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A é € 😀
    auto w = text::utf8_to_utf16(s);
    ASSERT_TRUE(w);
    // U+1F600 lies outside the BMP and becomes the surrogate pair D83D DE00.
    EXPECT_EQ(*w, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(text::utf16_to_utf8(*w), s);
}

TEST(Utf, RejectsInvalidUtf8) {
    const char* bad[] = {
        "\xC3",              // truncated
        "\xE9",              // ISO 8859-1 byte
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // surrogate D800
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\x80",              // lone continuation
        "\xFF",
        "ab\xC3(",           // bad continuation
    };
    // Each input must fail in all three entry points: empty optional, false and a thrown
    // encoding_error.
    for (const char* b : bad) {
        EXPECT_FALSE(text::utf8_to_utf16(b)) << b;
        EXPECT_FALSE(text::is_valid_utf8(b));
        EXPECT_THROW(text::from_utf8(b), text::encoding_error);
    }
    EXPECT_TRUE(text::is_valid_utf8(""));
}

TEST(Utf, RejectsUnpairedSurrogates) {
    EXPECT_FALSE(text::utf16_to_utf8(std::u16string{0xD800}));
    EXPECT_FALSE(text::utf16_to_utf8(std::u16string{0xDC00, u'a'}));
    EXPECT_FALSE(text::utf16_to_utf8(std::u16string{0xD800, u'a'}));
}

TEST(SevenBit, OneBytePerCodeUnit) {
    EXPECT_EQ(text::to_7bit(std::string_view("caf\xC3\xA9 \xF0\x9F\x98\x80!")), "caf? ?" "?!");
    // U+007F is the last 7-bit value and passes; U+0080 becomes '?'.
    EXPECT_EQ(text::to_7bit(std::u16string_view(u"\u007F\u0080")), "\x7F?");
}

TEST(CaseFolding, AsciiOnlyFoldsAsciiLetters) {
    EXPECT_TRUE(text::equals_ascii_ci("CON_PROFIL", "con_profil"));
    // The two letters differ only in non-ASCII bytes, which the ASCII fold leaves alone.
    EXPECT_FALSE(text::equals_ascii_ci("\xC3\x89", "\xC3\xA9"));  // É vs é
    EXPECT_FALSE(text::equals_ascii_ci("ab", "abc"));
    EXPECT_LT(text::compare_ascii_ci("abc", "ABD"), 0);
    // '{' and '}' lie next to the lower-case range but are not letters, so they stay as they are.
    EXPECT_EQ(text::to_upper_ascii("a{b}\xC3\xA9"), "A{B}\xC3\xA9");
}

TEST(CaseFolding, LocaleFoldsBeyondAscii) {
    EXPECT_TRUE(text::equals_locale_ci("Caf\xC3\x89", "caf\xC3\xA9"));
    EXPECT_TRUE(text::equals_locale_ci("BarCode", "barcode"));
    EXPECT_FALSE(text::equals_locale_ci("a", "b"));
    EXPECT_FALSE(text::equals_locale_ci("a", "aa"));
    EXPECT_TRUE(text::equals_locale_ci("", ""));
}

}  // namespace
