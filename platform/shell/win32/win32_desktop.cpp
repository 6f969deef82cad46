// The Win32 desktop: a hidden top-level window that receives the tray
// callback, the shell's "TaskbarCreated" broadcast and the main-thread
// hand-over (a posted message), and the message loop that serves them.
// Main thread only, except wake() and quit(), which post messages.
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <string>

#include "platform/executable.h"
#include "platform/main_thread.h"
#include "platform/shell/desktop.h"
#include "platform/shell/key_events.h"

namespace platform::shell {

namespace {

constexpr UINT WM_QUORLIN_HANDOVER = WM_APP + 1;
constexpr UINT WM_QUORLIN_QUIT = WM_APP + 2;
constexpr wchar_t window_class[] = L"QuorlinMainForm";

const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

template <std::size_t N, std::size_t M>
void copy_text(WCHAR (&to)[N], const std::array<char16_t, M>& from) {
    static_assert(N == M, "the record's text fields match the shell's");
    for (std::size_t i = 0; i < N; ++i) to[i] = static_cast<WCHAR>(from[i]);
}

// The active keyboard layout, as VkKeyScanW and MapVirtualKeyW see it.
class win32_layout final : public keyboard_layout {
public:
    std::optional<layout_key> key_for(char16_t unit) const override {
        const SHORT r = VkKeyScanW(static_cast<WCHAR>(unit));
        if (r == -1) return std::nullopt;
        const BYTE vk = LOBYTE(r);
        const BYTE state = HIBYTE(r);
        // Other shift states (kana, hankaku) cannot be pressed reliably: the
        // character is then sent as itself.
        if (state & ~0x07) return std::nullopt;
        return layout_key{vk, (state & 1) != 0, (state & 2) != 0, (state & 4) != 0};
    }
    std::uint16_t scan_code(std::uint16_t virtual_key) const override {
        return static_cast<std::uint16_t>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC) & 0xFF);
    }
};

class win32_desktop final : public desktop, public main_thread::waker {
public:
    win32_desktop() = default;

    bool create(std::string& error) {
        instance_ = GetModuleHandleW(nullptr);
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &win32_desktop::window_proc;
        wc.hInstance = instance_;
        wc.lpszClassName = window_class;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            error = "cannot register the main window class (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        // Never shown: only its handle matters, as the target of the tray
        // callback and of the hand-over message.
        hwnd_ = CreateWindowExW(0, window_class, L"Quorlin", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance_, this);
        if (!hwnd_) {
            error = "cannot create the main window (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        main_thread::set_waker(this);
        return true;
    }

    ~win32_desktop() override {
        main_thread::set_waker(nullptr);
        if (hwnd_) DestroyWindow(hwnd_);
    }

    std::string_view kind() const override { return "win32"; }
    std::uintptr_t main_window() override { return reinterpret_cast<std::uintptr_t>(hwnd_); }
    std::uintptr_t application_icon() override {
        if (!icon_) icon_ = LoadIconW(instance_, L"MAINICON");
        if (!icon_) icon_ = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        return reinterpret_cast<std::uintptr_t>(icon_);
    }
    std::u16string executable_path() override { return platform::executable_path(); }

    bool notify_icon(notify_message message, const TNewNotifyIconData& d) override {
        NOTIFYICONDATAW n{};
        n.cbSize = d.cbSize;
        n.hWnd = reinterpret_cast<HWND>(d.Wnd);
        n.uID = d.uID;
        n.uFlags = d.uFlags;
        n.uCallbackMessage = d.uCallbackMessage;
        n.hIcon = reinterpret_cast<HICON>(d.hIcon);
        copy_text(n.szTip, d.szTip);
        n.dwState = d.dwState;
        n.dwStateMask = d.dwStateMask;
        copy_text(n.szInfo, d.szInfo);
        n.uTimeout = d.uTimeoutOrVersion;
        copy_text(n.szInfoTitle, d.szInfoTitle);
        n.dwInfoFlags = d.dwInfoFlags;
        return Shell_NotifyIconW(static_cast<DWORD>(message), &n) != FALSE;
    }

    void set_foreground(std::uintptr_t window) override { SetForegroundWindow(reinterpret_cast<HWND>(window)); }
    point cursor_position() override {
        POINT p{};
        GetCursorPos(&p);
        return {p.x, p.y};
    }
    int popup_menu(const std::vector<menu_item>& items, point at) override {
        HMENU menu = CreatePopupMenu();
        if (!menu) return -1;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].caption == u"-") {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            } else {
                AppendMenuW(menu, MF_STRING, i + 1, wide(items[i].caption));
            }
        }
        // TrackPopupMenu runs a nested loop that still dispatches the
        // hand-over message, so deliveries go on while the menu is open.
        const int chosen = static_cast<int>(
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
        DestroyMenu(menu);
        return chosen - 1;
    }
    void post_null_message(std::uintptr_t window) override { PostMessageW(reinterpret_cast<HWND>(window), WM_NULL, 0, 0); }

    void play_beep() override {
        // The resource stays mapped for the program's life, so the bytes stay
        // valid while the sound plays on.
        HRSRC found = FindResourceW(instance_, L"BEEP", L"WAVE");
        if (!found) return;
        HGLOBAL loaded = LoadResource(instance_, found);
        if (!loaded) return;
        const void* bytes = LockResource(loaded);
        if (!bytes) return;
        sndPlaySoundW(static_cast<LPCWSTR>(bytes), SND_MEMORY | SND_ASYNC);
    }

    void message_box(std::u16string_view text) override {
        const std::u16string t(text);
        MessageBoxW(hwnd_, wide(t), L"Quorlin", MB_OK);
    }

    void send_keys(std::u16string_view text) override {
        const auto events = key_events_for(text, layout_);
        if (events.empty()) return;
        std::vector<INPUT> inputs(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            inputs[i].type = INPUT_KEYBOARD;
            inputs[i].ki.wVk = events[i].virtual_key;
            inputs[i].ki.wScan = events[i].scan_code;
            inputs[i].ki.dwFlags = events[i].flags;
        }
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }

    void run() override {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        main_thread::run_pending();
    }

    void quit() override { PostMessageW(hwnd_, WM_QUORLIN_QUIT, 0, 0); }

    // main_thread::waker: any thread.
    void wake() override { PostMessageW(hwnd_, WM_QUORLIN_HANDOVER, 0, 0); }

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        if (msg == WM_NCCREATE) {
            auto* self = static_cast<win32_desktop*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<win32_desktop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            if (msg == WM_QUORLIN_HANDOVER) {
                main_thread::run_pending();
                return 0;
            }
            // A polite request to end (taskkill, the uninstaller) ends the
            // program as "Chiudi" does.
            if (msg == WM_QUORLIN_QUIT || msg == WM_CLOSE) {
                PostQuitMessage(0);
                return 0;
            }
            if (msg == 1579 /* the tray callback */ && self->on_tray_message) {
                self->on_tray_message(static_cast<std::uintptr_t>(wparam), static_cast<std::intptr_t>(lparam));
                return 0;
            }
            if (msg == self->taskbar_created_ && self->taskbar_created_ != 0 && self->on_shell_restarted) {
                self->on_shell_restarted();
                return 0;
            }
        }
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }

    HINSTANCE instance_ = nullptr;
    HWND hwnd_ = nullptr;
    HICON icon_ = nullptr;
    UINT taskbar_created_ = 0;
    win32_layout layout_;
};

}  // namespace

std::unique_ptr<desktop> make_native_desktop(std::string& error) {
    auto d = std::make_unique<win32_desktop>();
    if (!d->create(error)) return nullptr;
    return d;
}

}  // namespace platform::shell
