#include "platform/shell/key_events.h"

namespace platform::shell {

namespace {

void press(std::vector<key_event>& out, std::uint16_t vk, std::uint16_t scan) {
    out.push_back({vk, scan, 0});
    out.push_back({vk, scan, keyeventf_keyup});
}

}  // namespace

std::vector<key_event> key_events_for(std::u16string_view text, const keyboard_layout& layout) {
    std::vector<key_event> out;
    for (char16_t unit : text) {
        if (unit == u'\r') {
            press(out, vk_return, layout.scan_code(vk_return));
            continue;
        }
        const auto key = layout.key_for(unit);
        if (!key) {
            out.push_back({0, static_cast<std::uint16_t>(unit), keyeventf_unicode});
            out.push_back({0, static_cast<std::uint16_t>(unit), keyeventf_unicode | keyeventf_keyup});
            continue;
        }
        // Modifiers go down in this order and come up in reverse, with scan
        // code 0 as the shell has always sent Shift.
        std::vector<std::uint16_t> modifiers;
        if (key->shift) modifiers.push_back(vk_shift);
        if (key->ctrl) modifiers.push_back(vk_control);
        if (key->alt) modifiers.push_back(vk_menu);
        for (auto m : modifiers) out.push_back({m, 0, 0});
        press(out, key->virtual_key, layout.scan_code(key->virtual_key));
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) out.push_back({*it, 0, keyeventf_keyup});
    }
    return out;
}

}  // namespace platform::shell
