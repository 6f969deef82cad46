/*
 * The Windows side of the process interface. It converts the UTF-16 command line to UTF-8, borrows
 * the parent's console, turns console control events into the stop callback, and reports start-up
 * errors both on stderr and in a message box.
 */
#include "app/process.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/text.h"

namespace quorlin {

namespace {
// Set by on_stop_request and read by console_handler, which the system runs on a thread of its
// own.
std::function<void()> g_stop;

BOOL WINAPI console_handler(DWORD) {
    if (g_stop) g_stop();
    // TRUE marks the event as handled, so the default handler, which ends the process at once, is
    // skipped.
    return TRUE;
}

std::string narrow(const wchar_t* s) {
    return platform::text::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), wcslen(s))).value_or("?");
}
}  // namespace

// argc and argv are ignored in favour of the UTF-16 command line. Entry 0, the program, is
// skipped, and a parsing failure gives an empty list.
std::vector<std::string> command_line(int, char**) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i) args.push_back(narrow(argv[i]));
    if (argv) LocalFree(argv);
    return args;
}

void attach_console() {
    // A GUI program has no console of its own; borrow the parent's, if any,
    // unless the output is already redirected somewhere.
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

void on_stop_request(std::function<void()> stop) {
    g_stop = std::move(stop);
    SetConsoleCtrlHandler(&console_handler, TRUE);
}

void report_error(const std::string& message) {
    std::fprintf(stderr, "Quorlin: %s\n", message.c_str());
    const auto text = platform::text::utf8_to_utf16("Quorlin cannot start: " + message).value_or(u"Quorlin cannot start.");
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), L"Quorlin", MB_OK | MB_ICONERROR);
}

}  // namespace quorlin
