/*
 * Tests key_events_for, which turns UTF-16 text into press and release events through a
 * keyboard_layout. A character the layout has a key for becomes virtual-key events, wrapped in the
 * modifier presses it needs. Any other character becomes unicode events, one pair per code unit.
 * TestLayout answers from two maps, so each test fixes its own layout.
 */
#include "platform/shell/key_events.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace platform::shell;

// A table-driven layout: character -> key, virtual key -> scan code.
class TestLayout : public keyboard_layout {
public:
    // A character missing from keys gets nullopt and is typed as a unicode event.
    std::map<char16_t, layout_key> keys;
    std::map<std::uint16_t, std::uint16_t> scans;
    std::optional<layout_key> key_for(char16_t unit) const override {
        auto it = keys.find(unit);
        if (it == keys.end()) return std::nullopt;
        return it->second;
    }
    // An unmapped virtual key gets scan code 0, as the expected Shift, Ctrl and Alt events show.
    std::uint16_t scan_code(std::uint16_t vk) const override {
        auto it = scans.find(vk);
        return it == scans.end() ? 0 : it->second;
    }
};

TestLayout us_layout() {
    TestLayout l;
    // Digit keys use their ASCII codes as virtual keys, e.g. '1' is 49.
    for (char16_t c = u'0'; c <= u'9'; ++c) l.keys[c] = {static_cast<std::uint8_t>(c)};
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        // Each capital needs Shift on its own code, and c + 32 is its lower-case letter on the
        // same key unshifted, e.g. 'a' (97) on key 65.
        l.keys[c] = {static_cast<std::uint8_t>(c), true};
        l.keys[static_cast<char16_t>(c + 32)] = {static_cast<std::uint8_t>(c)};
    }
    l.keys[u' '] = {0x20};
    l.keys[u'-'] = {0xBD};
    l.keys[u'.'] = {0xBE};
    // '\r' has no entry in keys, yet it is expected as virtual key 13 with scan 0x1C, so
    // key_events_for maps it without asking key_for.
    l.scans = {{'A', 0x1E}, {'B', 0x30}, {'1', 0x02}, {'2', 0x03}, {13, 0x1C}, {0xBD, 0x0C}, {0xBE, 0x34}};
    return l;
}

// AZERTY: digits are shifted, "&" and "é" sit on the unshifted 1 and 2,
// "@" needs AltGr (Ctrl+Alt).
TestLayout french_layout() {
    TestLayout l;
    for (char16_t c = u'0'; c <= u'9'; ++c) l.keys[c] = {static_cast<std::uint8_t>(c), true};
    l.keys[u'&'] = {'1'};
    l.keys[u'\u00E9'] = {'2'};
    l.keys[u'@'] = {'0', false, true, true};
    l.keys[u'a'] = {'A'};
    l.scans = {{'A', 0x10}, {'1', 0x02}, {'2', 0x03}, {'0', 0x0B}, {13, 0x1C}};
    return l;
}

constexpr std::uint32_t UP = keyeventf_keyup;

// Each event is virtual key, scan code, flags; a shifted character is Shift down, key down, key
// up, Shift up.
TEST(KeyEvents, AB12OnAUsLayoutIsTheClassicSequence) {
    const auto events = key_events_for(u"AB12\r", us_layout());
    const std::vector<key_event> expected{
        {16, 0, 0}, {65, 0x1E, 0}, {65, 0x1E, UP}, {16, 0, UP},  // A
        {16, 0, 0}, {66, 0x30, 0}, {66, 0x30, UP}, {16, 0, UP},  // B
        {49, 0x02, 0}, {49, 0x02, UP},                           // 1
        {50, 0x03, 0}, {50, 0x03, UP},                           // 2
        {13, 0x1C, 0}, {13, 0x1C, UP},                           // Enter
    };
    EXPECT_EQ(events, expected);
}

TEST(KeyEvents, LowerCaseAndPunctuationAreTypedAsThemselves) {
    const auto events = key_events_for(u"a-.", us_layout());
    const std::vector<key_event> expected{
        {65, 0x1E, 0}, {65, 0x1E, UP}, {0xBD, 0x0C, 0}, {0xBD, 0x0C, UP}, {0xBE, 0x34, 0}, {0xBE, 0x34, UP},
    };
    EXPECT_EQ(events, expected);
}

// AltGr is Ctrl then Alt pressed, released in reverse around the key.
TEST(KeyEvents, FrenchLayoutShiftsDigitsAndUsesAltGr) {
    const auto events = key_events_for(u"1\u00E9@", french_layout());
    const std::vector<key_event> expected{
        {16, 0, 0}, {49, 0x02, 0}, {49, 0x02, UP}, {16, 0, UP},                              // 1
        {50, 0x03, 0}, {50, 0x03, UP},                                                      // é
        {17, 0, 0}, {18, 0, 0}, {48, 0x0B, 0}, {48, 0x0B, UP}, {18, 0, UP}, {17, 0, UP},  // @
    };
    EXPECT_EQ(events, expected);
}

// Unicode events carry virtual key 0 and the code unit in the scan field; U+1F600 minus 0x10000 is
// 0xF600, giving 0xD800 + 0x3D and 0xDC00 + 0x200.
TEST(KeyEvents, CharactersWithoutAKeyBecomeUnicodeEvents) {
    // "€" has no key on the test layout; a character outside the BMP is two
    // units, each sent on its own.
    const auto events = key_events_for(u"\u20AC\U0001F600", us_layout());
    const std::vector<key_event> expected{
        {0, 0x20AC, keyeventf_unicode}, {0, 0x20AC, keyeventf_unicode | UP},
        {0, 0xD83D, keyeventf_unicode}, {0, 0xD83D, keyeventf_unicode | UP},
        {0, 0xDE00, keyeventf_unicode}, {0, 0xDE00, keyeventf_unicode | UP},
    };
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(key_events_for(u"", us_layout()).empty());
}

}  // namespace
