// The headless desktop: for machines without a desktop session, for pipes
// and for tests. Every delivered code comes out as one line on `out`.
#include <string>

#include "platform/main_thread.h"
#include "platform/shell/desktop.h"
#include "platform/text.h"

namespace platform::shell {

namespace {

class headless_desktop final : public desktop {
public:
    headless_desktop(std::FILE* out, std::u16string exe) : out_(out), exe_(std::move(exe)) {}

    std::string_view kind() const override { return "headless"; }
    std::uintptr_t main_window() override { return 1; }
    std::uintptr_t application_icon() override { return 0; }
    std::u16string executable_path() override { return exe_; }
    bool notify_icon(notify_message, const TNewNotifyIconData&) override { return true; }
    void set_foreground(std::uintptr_t) override {}
    point cursor_position() override { return {}; }
    int popup_menu(const std::vector<menu_item>&, point) override { return -1; }
    void post_null_message(std::uintptr_t) override {}
    void play_beep() override {}
    void message_box(std::u16string_view text) override {
        std::fprintf(stderr, "%s\n", text::utf16_to_utf8(text).value_or("?").c_str());
    }

    void send_keys(std::u16string_view keys) override {
        std::u16string line(keys);
        for (auto& unit : line) {
            if (unit == u'\r') unit = u'\n';
        }
        // A lone surrogate cannot be written as UTF-8; it becomes U+FFFD so
        // the rest of the code still comes out.
        for (size_t i = 0; i < line.size(); ++i) {
            const char16_t u = line[i];
            const bool high = u >= 0xD800 && u <= 0xDBFF;
            const bool low_next = i + 1 < line.size() && line[i + 1] >= 0xDC00 && line[i + 1] <= 0xDFFF;
            if (high && low_next) {
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                line[i] = 0xFFFD;
            }
        }
        const std::string utf8 = text::to_utf8(line);
        std::fwrite(utf8.data(), 1, utf8.size(), out_);
        std::fflush(out_);
    }

    void run() override { main_thread::run(); }
    void quit() override { main_thread::quit(); }

private:
    std::FILE* out_;
    std::u16string exe_;
};

}  // namespace

std::unique_ptr<desktop> make_headless_desktop(std::FILE* out, std::u16string executable_path) {
    return std::make_unique<headless_desktop>(out, std::move(executable_path));
}

}  // namespace platform::shell
