// The desktop the front end lives on: the notification-area icon, its popup
// menu, the balloon, a message box, the sound, the typed keys and the main
// loop. One backend per platform (win32/, linux/, headless/), chosen at
// start; the front end talks only to this interface.
//
// Threads: main thread only. Work from other threads reaches the main
// thread through platform::main_thread, which every backend's loop serves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/notify_icon.h"

namespace platform::shell {

struct point {
    int x = 0;
    int y = 0;
};

struct menu_item {
    std::u16string caption;  // "-" makes a separator
};

class desktop {
public:
    virtual ~desktop() = default;

    // "win32", "linux" or "headless".
    virtual std::string_view kind() const = 0;

    // The hidden main window that receives the tray callback message.
    virtual std::uintptr_t main_window() = 0;
    // The application's icon (the "MAINICON" group where there is one).
    virtual std::uintptr_t application_icon() = 0;
    // The path of the running executable, for the application title.
    virtual std::u16string executable_path() = 0;

    // Acts on the notification-area icon; false when the shell refused.
    virtual bool notify_icon(notify_message message, const TNewNotifyIconData& data) = 0;
    // Called on the main thread for every callback message the icon sends,
    // with the message's two parameters.
    std::function<void(std::uintptr_t wparam, std::intptr_t lparam)> on_tray_message;
    // Called on the main thread when the shell has restarted and the
    // notification area is empty again.
    std::function<void()> on_shell_restarted;

    virtual void set_foreground(std::uintptr_t window) = 0;
    virtual point cursor_position() = 0;
    // Shows the menu at `at` and returns the index of the chosen item, or -1.
    // Hand-overs to the main thread keep running while it is open.
    virtual int popup_menu(const std::vector<menu_item>& items, point at) = 0;
    virtual void post_null_message(std::uintptr_t window) = 0;

    // Plays the executable's "BEEP" sound without waiting; silent when
    // there is none.
    virtual void play_beep() = 0;
    // A modal message box; returns when the user has closed it.
    virtual void message_box(std::u16string_view text) = 0;
    // Types `text` into the window that has the keyboard focus; "\r" is Enter.
    virtual void send_keys(std::u16string_view text) = 0;

    // The main loop: runs until quit(). Serves main-thread hand-overs.
    virtual void run() = 0;
    // Any thread.
    virtual void quit() = 0;
};

// No desktop: each typed text goes to `out` as UTF-8, Enter as a line feed,
// flushed at once; icon, balloon and sound are silent and always succeed.
std::unique_ptr<desktop> make_headless_desktop(std::FILE* out, std::u16string executable_path);

// The platform's own desktop (Win32 on Windows), or null with `error` set
// to what the user should do when there is none to be had.
std::unique_ptr<desktop> make_native_desktop(std::string& error);

}  // namespace platform::shell
