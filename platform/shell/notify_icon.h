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

// The size the record declares of itself in cbSize.
inline constexpr std::uint32_t notify_icon_data_size = 936;

enum notify_message : std::uint32_t { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2, NIM_SETVERSION = 4 };
inline constexpr std::uint32_t NIF_MESSAGE = 1, NIF_ICON = 2, NIF_TIP = 4, NIF_INFO = 16;
inline constexpr std::uint32_t NIIF_INFO = 1;
inline constexpr std::uint32_t NOTIFYICON_VERSION = 3;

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
