#include "platform/shell/key_events.h"

namespace platform::shell {

namespace {

void press(std::vector<key_event>& out, std::uint16_t vk, std::uint16_t scan) {
    out.push_back({vk, scan, 0});
    out.push_back({vk, scan, KEYEVENTF_KEYUP});
}

}  // namespace

std::vector<key_event> key_events_for(std::u16string_view text, const keyboard_layout& layout) {
    std::vector<key_event> out;
    for (char16_t unit : text) {
        if (unit == u'\r') {
            press(out, VK_RETURN, layout.scan_code(VK_RETURN));
            continue;
        }
        const auto key = layout.key_for(unit);
        if (!key) {
            out.push_back({0, static_cast<std::uint16_t>(unit), KEYEVENTF_UNICODE});
            out.push_back({0, static_cast<std::uint16_t>(unit), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP});
            continue;
        }
        // Modifiers go down in this order and come up in reverse, with scan
        // code 0 as the shell has always sent Shift.
        std::vector<std::uint16_t> modifiers;
        if (key->shift) modifiers.push_back(VK_SHIFT);
        if (key->ctrl) modifiers.push_back(VK_CONTROL);
        if (key->alt) modifiers.push_back(VK_MENU);
        for (auto m : modifiers) out.push_back({m, 0, 0});
        press(out, key->virtual_key, layout.scan_code(key->virtual_key));
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) out.push_back({*it, 0, KEYEVENTF_KEYUP});
    }
    return out;
}

}  // namespace platform::shell
