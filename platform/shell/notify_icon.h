// The notification-area icon record the front end keeps for its whole life
// (the version-2 layout of the shell's record, declared by us), and the
// messages that act on it. The texts are fixed arrays of UTF-16 units,
// zero-terminated; set_text cuts a longer text to fit. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform::shell {

struct TNewNotifyIconData {
    std::uint32_t cbSize = 0;
    std::uintptr_t Wnd = 0;  // the window that receives uCallbackMessage
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    std::uintptr_t hIcon = 0;
    std::array<char16_t, 128> szTip{};
    std::uint32_t dwState = 0;
    std::uint32_t dwStateMask = 0;
    std::array<char16_t, 256> szInfo{};
    // uTimeout and uVersion share this storage.
    std::uint32_t uTimeoutOrVersion = 0;
    std::array<char16_t, 64> szInfoTitle{};
    std::uint32_t dwInfoFlags = 0;
};

// The size the record declares of itself in cbSize: the version-2 layout's
// own size, 936 bytes in a 32-bit process and 952 in a 64-bit one (the
// window and icon handles, and the padding after them, grow).
inline constexpr std::uint32_t notify_icon_data_size = sizeof(void*) == 8 ? 952 : 936;

enum class notify_message : std::uint32_t { add = 0, modify = 1, remove = 2, set_version = 4 };
inline constexpr std::uint32_t nif_message = 1, nif_icon = 2, nif_tip = 4, nif_info = 16;
inline constexpr std::uint32_t niif_info = 1;
inline constexpr std::uint32_t notifyicon_version = 3;

// Copies `text` into `field`, cut to one unit less than the field so that
// the terminator always fits; the rest of the field is zeroed.
template <std::size_t N>
void set_text(std::array<char16_t, N>& field, std::u16string_view text) {
    field.fill(0);
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i) field[i] = text[i];
}

// The zero-terminated text of a field.
template <std::size_t N>
std::u16string_view text_of(const std::array<char16_t, N>& field) {
    std::size_t n = 0;
    while (n < N && field[n] != 0) ++n;
    return std::u16string_view(field.data(), n);
}

}  // namespace platform::shell
