// How a text becomes synthetic key events: every UTF-16 unit is typed as
// itself, with the key and modifiers the active keyboard layout gives for
// it, or, where the layout has no key for it, as a Unicode character
// event. A carriage return is the Enter key. Pure: the layout is passed
// in, so tests compare event sequences for test layouts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::shell {

inline constexpr std::uint32_t keyeventf_keyup = 2;
inline constexpr std::uint32_t keyeventf_unicode = 4;
inline constexpr std::uint16_t vk_return = 13, vk_shift = 16, vk_control = 17, vk_menu = 18;

struct key_event {
    // 0 for a Unicode character event.
    std::uint16_t virtual_key = 0;
    // The hardware scan code, or the UTF-16 unit of a Unicode character event.
    std::uint16_t scan_code = 0;
    std::uint32_t flags = 0;

    bool operator==(const key_event&) const = default;
};

// What a layout gives for one character.
struct layout_key {
    std::uint8_t virtual_key = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

class keyboard_layout {
public:
    virtual ~keyboard_layout() = default;
    // The key that types `unit`, or none.
    virtual std::optional<layout_key> key_for(char16_t unit) const = 0;
    // The scan code of a virtual key, 0 where there is none.
    virtual std::uint16_t scan_code(std::uint16_t virtual_key) const = 0;
};

std::vector<key_event> key_events_for(std::u16string_view text, const keyboard_layout& layout);

}  // namespace platform::shell
