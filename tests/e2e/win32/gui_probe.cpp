// gui_probe: the Windows side of Quorlin's GUI end-to-end test, run under
// wine on the same display as Quorlin.exe.
//
//   gui_probe target FILE   shows a window whose multi-line edit control has
//                           the keyboard focus, prints "ready" once it has it,
//                           and keeps FILE equal to the edit's text (UTF-8,
//                           one line per line) after every change and at close
//   gui_probe close-target  asks the target window to close (it writes FILE)
//   gui_probe tray-menu N   sends Quorlin's window the tray callback for a
//                           right button press, waits for the popup menu,
//                           presses Down N times and then Enter (a menu opens
//                           with nothing selected and Down skips separators:
//                           2 chooses "Chiudi")
//   gui_probe shell-restart removes Quorlin's icon from the notification area
//                           and sends Quorlin the shell's "TaskbarCreated"
//                           broadcast, as a restarted shell leaves things
//
// Exit codes: 0 done, 2 usage, 3 window not found, 4 no focus, 5 no menu,
// 6 FILE cannot be written.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr wchar_t target_class[] = L"QuorlinGuiProbeTarget";
constexpr wchar_t quorlin_class[] = L"QuorlinMainForm";
constexpr UINT tray_callback_message = 1579;

HWND g_edit = nullptr;
std::wstring g_file;
bool g_write_failed = false;

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Written beside FILE and renamed over it, so a reader never sees half a text.
void write_text() {
    const int n = GetWindowTextLengthW(g_edit);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(g_edit, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    std::string out;
    for (const char c : utf8(text)) {
        if (c != '\r') out += c;  // the edit control ends its lines with CR LF
    }
    const std::wstring tmp = g_file + L".tmp";
    FILE* f = _wfopen(tmp.c_str(), L"wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) g_write_failed = true;
    if (f) std::fclose(f);
    if (!MoveFileExW(tmp.c_str(), g_file.c_str(), MOVEFILE_REPLACE_EXISTING)) g_write_failed = true;
}

LRESULT CALLBACK target_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_CREATE:
        g_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0,
                                 400, 300, hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
        return g_edit ? 0 : -1;
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lparam) == g_edit && HIWORD(wparam) == EN_CHANGE) write_text();
        return 0;
    case WM_SETFOCUS:
        SetFocus(g_edit);
        return 0;
    case WM_CLOSE:
        write_text();
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

int run_target(const wchar_t* file) {
    g_file = file;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = target_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = target_class;
    if (!RegisterClassExW(&wc)) return 3;
    HWND hwnd = CreateWindowExW(0, target_class, L"Quorlin GUI probe", WS_OVERLAPPEDWINDOW, 10, 10, 420, 340, nullptr, nullptr,
                                instance, nullptr);
    if (!hwnd) return 3;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
    SetFocus(g_edit);
    write_text();
    if (g_write_failed) return 6;

    // Say "ready" only once the edit really holds the focus: keys typed
    // before that would go elsewhere.
    bool ready = false;
    const UINT_PTR timer = SetTimer(hwnd, 1, 100, nullptr);
    int ticks = 0;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && !ready) {
            if (GetForegroundWindow() == hwnd && GetFocus() == g_edit) {
                ready = true;
                KillTimer(hwnd, timer);
                std::printf("ready\n");
                std::fflush(stdout);
            } else if (++ticks > 100) {
                std::fprintf(stderr, "gui_probe: the edit control did not get the focus\n");
                return 4;
            } else {
                SetForegroundWindow(hwnd);
                SetFocus(g_edit);
            }
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return g_write_failed ? 6 : 0;
}

HWND wait_for_window(const wchar_t* cls, int ms) {
    for (int waited = 0; waited <= ms; waited += 50) {
        HWND w = FindWindowW(cls, nullptr);
        if (w && IsWindowVisible(w)) return w;
        Sleep(50);
    }
    return nullptr;
}

int close_target() {
    HWND w = FindWindowW(target_class, nullptr);
    if (!w) return 3;
    // Sent, not posted: when this returns the target has written its file.
    SendMessageW(w, WM_CLOSE, 0, 0);
    return 0;
}

int shell_restart() {
    HWND quorlin = FindWindowW(quorlin_class, nullptr);
    if (!quorlin) return 3;
    NOTIFYICONDATAW n{};
    n.cbSize = sizeof n;
    n.hWnd = quorlin;
    n.uID = 0;
    if (!Shell_NotifyIconW(NIM_DELETE, &n)) {
        std::fprintf(stderr, "gui_probe: Quorlin had no icon to remove\n");
        return 3;
    }
    const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    if (!taskbar_created || !PostMessageW(quorlin, taskbar_created, 0, 0)) return 3;
    return 0;
}

void key(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[0].ki.wScan = in[1].ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

int tray_menu(int downs) {
    HWND quorlin = FindWindowW(quorlin_class, nullptr);
    if (!quorlin) {
        std::fprintf(stderr, "gui_probe: no window of class QuorlinMainForm\n");
        return 3;
    }
    PostMessageW(quorlin, tray_callback_message, 0, WM_RBUTTONDOWN);
    // "#32768" is the class of every popup menu window.
    if (!wait_for_window(L"#32768", 10000)) {
        std::fprintf(stderr, "gui_probe: the tray menu did not open\n");
        return 5;
    }
    for (int i = 0; i < downs; ++i) key(VK_DOWN);
    key(VK_RETURN);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return 2;
    const std::wstring command = argv[1];
    if (command == L"target" && argc == 3) return run_target(argv[2]);
    if (command == L"close-target" && argc == 2) return close_target();
    if (command == L"tray-menu" && argc == 3) return tray_menu(_wtoi(argv[2]));
    if (command == L"shell-restart" && argc == 2) return shell_restart();
    std::fprintf(stderr, "usage: gui_probe target FILE | close-target | tray-menu N | shell-restart\n");
    return 2;
}
