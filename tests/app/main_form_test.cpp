/*
 * Tests the tray form against a desktop fake that logs each call as a short string, so each test
 * compares the exact sequence of shell, menu and keyboard calls. Most tests run FormCreate, clear
 * the log and then drive one path: tray messages, a delivered code or a shell restart. The last
 * test checks the headless desktop's output file.
 */
#include "app/main_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::shell;
using quorlin::TMainForm;

// Records every desktop call; the menu choice and the shell's answers are set
// by the test.
class FakeDesktop : public desktop {
public:
    std::vector<std::string> calls;
    std::vector<TNewNotifyIconData> icon_calls;
    std::u16string exe = u"C:\\Program Files\\Quorlin\\SCAN.Server.exe";
    int menu_choice = -1;
    bool setversion_ok = true;
    // Every send_keys text is appended in order, so a test sees the code plus its carriage return
    // as one string.
    std::u16string typed;

    std::string_view kind() const override { return "fake"; }
    std::uintptr_t main_window() override { return 0x1234; }
    std::uintptr_t application_icon() override { return 0x99; }
    std::u16string executable_path() override { return exe; }
    bool notify_icon(notify_message m, const TNewNotifyIconData& d) override {
        calls.push_back("notify " + std::to_string(static_cast<unsigned>(m)));
        icon_calls.push_back(d);
        return m != notify_message::set_version || setversion_ok;
    }
    void set_foreground(std::uintptr_t w) override { calls.push_back("foreground " + std::to_string(w)); }
    point cursor_position() override { return {10, 20}; }
    int popup_menu(const std::vector<menu_item>& items, point at) override {
        calls.push_back("menu " + std::to_string(items.size()) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
        return menu_choice;
    }
    void post_null_message(std::uintptr_t w) override { calls.push_back("post null " + std::to_string(w)); }
    void play_beep() override { calls.push_back("beep"); }
    void message_box(std::u16string_view) override { calls.push_back("message box"); }
    void send_keys(std::u16string_view t) override {
        calls.push_back("keys");
        typed += t;
    }
    void run() override {}
    void quit() override { calls.push_back("quit"); }
};

// The title is the file name up to its first dot, with only the first letter upper case:
// SCAN.Server.exe gives Scan, and a name with no dot stays whole.
TEST(ApplicationTitle, FileNameBeforeTheFirstDotCapitalisedOnce) {
    EXPECT_EQ(quorlin::application_title(u"C:\\x\\SCAN.Server.exe"), u"Scan");
    EXPECT_EQ(quorlin::application_title(u"/usr/bin/quorlin"), u"quorlin");
    EXPECT_EQ(quorlin::application_title(u"Quorlin.exe"), u"Quorlin");
}

TEST(MainForm, AddsTheIconWithTheTitleAsTooltip) {
    FakeDesktop d;
    d.exe = u"C:\\";
    // 200 Q's give a title of one Q followed by lower-case q's, longer than the tooltip, so the
    // check below also covers the cut.
    d.exe.append(200, u'Q').append(u".exe");
    TMainForm form(nullptr, d);
    form.FormCreate();
    ASSERT_EQ(d.calls, (std::vector<std::string>{"notify 0"}));
    const auto& icon = d.icon_calls[0];
    EXPECT_EQ(icon.cbSize, sizeof(void*) == 8 ? 952u : 936u);
    EXPECT_EQ(icon.Wnd, 0x1234u);
    EXPECT_EQ(icon.uFlags, 7u);
    EXPECT_EQ(icon.uCallbackMessage, 1579u);
    EXPECT_EQ(icon.hIcon, 0x99u);
    std::u16string tip(127, u'q');  // cut to 127 units
    tip[0] = u'Q';
    EXPECT_EQ(text_of(icon.szTip), tip);
    form.FormDestroy();
    EXPECT_EQ(d.calls.back(), "notify 2");
}

TEST(MainForm, OnlyARightButtonPressOpensTheMenu) {
    FakeDesktop d;
    TMainForm form(nullptr, d);
    form.FormCreate();
    d.calls.clear();
    // Every one of these values is ignored, and none of them reaches the fake.
    for (std::intptr_t ignored : {0x0200 /*move*/, 0x0201 /*left down*/, 0x0203 /*double*/, 0x0205 /*right up*/, 0x0402}) {
        d.on_tray_message(0, ignored);
    }
    EXPECT_TRUE(d.calls.empty());

    d.menu_choice = 0;  // "Quorlin": nothing
    d.on_tray_message(0, 516);
    // 4660 is the fake's window 0x1234 in decimal. The form brings it to the front, shows the
    // three-item menu at the cursor and afterwards posts a null message to it, even when nothing
    // is chosen.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"foreground 4660", "menu 3 at 10,20", "post null 4660"}));
    d.calls.clear();
    d.menu_choice = 2;  // "Chiudi"
    d.on_tray_message(0, 516);
    // Choosing index 2 adds quit between the menu and the posted message.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"foreground 4660", "menu 3 at 10,20", "quit", "post null 4660"}));
    EXPECT_EQ(text_of(std::array<char16_t, 8>{u'C', u'h', u'i', u'u', u'd', u'i'}), form.PopupMenu1()[2].caption);
}

TEST(MainForm, DeliveryPlaysShowsThenTypesTheCodeAndEnter) {
    FakeDesktop d;
    TMainForm form(nullptr, d);
    form.FormCreate();
    d.calls.clear();
    const std::u16string code(300, u'7');
    form.DeliverBarcode(code);
    // The code is keyed in two send_keys calls, first the code itself and then a carriage return,
    // after the beep and two notify calls.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"beep", "notify 1", "notify 4", "keys", "keys"}));
    const auto& modify = d.icon_calls[1];
    EXPECT_EQ(modify.uFlags, 16u);
    // A 300-unit code is cut to 255 units in the balloon text.
    EXPECT_EQ(text_of(modify.szInfo), std::u16string(255, u'7'));
    EXPECT_EQ(text_of(modify.szInfoTitle), u"Received new BarCode");
    EXPECT_EQ(modify.uTimeoutOrVersion, 3000u);
    EXPECT_EQ(modify.dwInfoFlags, 1u);
    EXPECT_EQ(d.icon_calls[2].uTimeoutOrVersion, 3u);  // the version overwrites the time-out
    EXPECT_EQ(d.typed, code + u"\r");
}

TEST(MainForm, ShellRestartAddsTheIconAgain) {
    FakeDesktop d;
    TMainForm form(nullptr, d);
    form.FormCreate();
    form.DeliverBarcode(u"x");  // leaves only the balloon flag in the record
    d.calls.clear();
    d.on_shell_restarted();
    EXPECT_EQ(d.calls, (std::vector<std::string>{"notify 0"}));
    // The re-add sends the full creation flags, tip and callback message again, not the
    // balloon-only flag left by the delivery.
    EXPECT_EQ(d.icon_calls.back().uFlags, 7u);
    EXPECT_EQ(text_of(d.icon_calls.back().szTip), u"Scan");
    EXPECT_EQ(d.icon_calls.back().uCallbackMessage, 1579u);
}

TEST(MainForm, RefusedVersionShowsTheMessageBeforeTheKeys) {
    FakeDesktop d;
    d.setversion_ok = false;
    TMainForm form(nullptr, d);
    // Without FormCreate, the first recorded notify call is the delivery's own, so icon_calls[0]
    // is its balloon record.
    form.DeliverBarcode(u"");
    // When the version call fails, the message box comes after both notify calls and before any
    // keys are sent.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"beep", "notify 1", "notify 4", "message box", "keys", "keys"}));
    EXPECT_EQ(d.typed, u"\r");
    EXPECT_EQ(text_of(d.icon_calls[0].szInfo), u"");
}

TEST(HeadlessDesktop, WritesOneLinePerDeliveredCode) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    auto d = make_headless_desktop(f, u"quorlin");
    TMainForm form(nullptr, *d);
    form.FormCreate();
    form.DeliverBarcode(u"4006381333931");
    form.DeliverBarcode(u"caf\u00E9");
    form.DeliverBarcode(u"");
    // In the expected text, é is written as its two UTF-8 bytes, the empty code as an empty line
    // and the lone surrogate as the three-byte replacement character.
    form.DeliverBarcode(std::u16string(1, static_cast<char16_t>(0xD800)));  // lone surrogate
    std::rewind(f);
    char buf[256] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "4006381333931\ncaf\xC3\xA9\n\n\xEF\xBF\xBD\n");
}

}  // namespace
