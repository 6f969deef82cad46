/*
 * Implements the hidden main form. It creates the tethering manager and app profile that it owns,
 * keeps the icon record IconData_, and routes the desktop's callbacks to its own methods. Each
 * received resource passes from TetheringAppProfile1ResourceReceived to DeliverBarcode, which
 * beeps, shows a balloon through ShowBalloonTips, and types the code. IconData_ is state shared by
 * several methods: FormCreate fills it and adds the icon, ShowBalloonTips rewrites its flags and
 * balloon fields, ShellRestarted adds a copy again, and FormDestroy removes it. FormCreate must
 * therefore run before any balloon or tray message.
 */
#include "app/main_form.h"

#include "platform/text.h"
#include "tether/app_profile/app_profile.h"
#include "tether/manager/manager.h"

namespace quorlin {

namespace sh = platform::shell;

namespace {
// Must match the order of PopupMenu1_ as built in the constructor: 0 is "Quorlin", 1 is the
// separator and 2 is "Chiudi". Change the two together.
constexpr int Chiudi1 = 2;  // index of "Chiudi" in PopupMenu1
}

namespace {
// Used only for log lines; a string that fails to convert is logged as "?".
std::string utf8(std::u16string_view s) { return platform::text::utf16_to_utf8(s).value_or("?"); }
}  // namespace

// Both slash kinds count as separators, and with neither the whole path is the name. Only ASCII A
// to Z are lowered, and the first character is kept as it is. For example, "/opt/QScan/BARCODE"
// gives "BARCODE", which becomes "Barcode".
std::u16string application_title(std::u16string_view executable_path) {
    const auto slash = executable_path.find_last_of(u"\\/");
    std::u16string_view name = slash == std::u16string_view::npos ? executable_path : executable_path.substr(slash + 1);
    name = name.substr(0, name.find(u'.'));
    std::u16string title(name);
    for (size_t i = 1; i < title.size(); ++i) {
        if (title[i] >= u'A' && title[i] <= u'Z') title[i] = static_cast<char16_t>(title[i] - u'A' + u'a');
    }
    return title;
}

TMainForm::TMainForm(platform::component* AOwner, sh::desktop& Desktop)
    : platform::component(AOwner), desktop_(Desktop), PopupMenu1_{{u"Quorlin"}, {u"-"}, {u"Chiudi"}} {
    set_name("MainForm");
    // Both lambdas capture this; the destructor sets them to null so the desktop, which lives
    // longer, never calls into a destroyed form.
    desktop_.on_tray_message = [this](std::uintptr_t wparam, std::intptr_t lparam) { TrayMessage(wparam, lparam); };
    desktop_.on_shell_restarted = [this] { ShellRestarted(); };
}

TMainForm::~TMainForm() {
    desktop_.on_tray_message = nullptr;
    desktop_.on_shell_restarted = nullptr;
}

void TMainForm::ShellRestarted() {
    // The same record, but saying again which fields an add needs: after a
    // balloon its flags name only the balloon texts.
    sh::TNewNotifyIconData again = IconData_;
    again.uFlags = sh::nif_message | sh::nif_icon | sh::nif_tip;
    log(desktop_.notify_icon(sh::notify_message::add, again) ? "the shell restarted: tray icon added again"
                                                               : "the shell restarted and refused the tray icon");
}

void TMainForm::log(const std::string& line) const {
    if (shell_log) shell_log("quorlin: " + line);
}

void TMainForm::CreateTethering(const std::string& Password) {
    // Both components are created with the form as owner, so the form's component base deletes
    // them, newest first: the profile, then the manager.
    TetheringManager1 = new tether::TTetheringManager(this);
    TetheringManager1->SetName("TetheringManager1");
    TetheringManager1->SetText("BarcodeReceiverManager");
    TetheringManager1->SetPassword(Password);

    TetheringAppProfile1 = new tether::TTetheringAppProfile(this);
    TetheringAppProfile1->SetName("TetheringAppProfile1");
    // Setting the manager starts the network and may throw. The manager is already owned by the
    // form at that point, so destroying the form in main's catch block still frees it.
    TetheringAppProfile1->SetManager(TetheringManager1);
    TetheringAppProfile1->SetText("BarcodeReceiver");
    TetheringAppProfile1->SetGroup("Scanner");
    TetheringAppProfile1->OnResourceReceived = [this](tether::TTetheringAppProfile* Sender, tether::TRemoteResource* AResource) {
        TetheringAppProfile1ResourceReceived(Sender, AResource);
    };
}

void TMainForm::TetheringAppProfile1ResourceReceived(tether::TTetheringAppProfile*, tether::TRemoteResource* AResource) {
    // A null resource is ignored and nothing is delivered.
    if (!AResource) return;
    // The String slot, whatever the value's type says: empty for others.
    const auto text = platform::text::utf8_to_utf16(AResource->Value().GetString());
    // When the value is not valid UTF-8, an empty code is delivered: the beep, the balloon and
    // Enter still happen.
    DeliverBarcode(text ? *text : std::u16string());
}

void TMainForm::FormCreate() {
    IconData_.cbSize = sh::notify_icon_data_size;
    IconData_.Wnd = desktop_.main_window();
    // The window together with uID 0 identifies this icon for the later modify, set_version and
    // remove calls.
    IconData_.uID = 0;
    IconData_.uFlags = sh::nif_message | sh::nif_icon | sh::nif_tip;
    IconData_.uCallbackMessage = tray_callback_message;
    IconData_.hIcon = desktop_.application_icon();
    sh::set_text(IconData_.szTip, application_title(desktop_.executable_path()));
    if (desktop_.notify_icon(sh::notify_message::add, IconData_)) {
        log("tray icon added, tooltip \"" + utf8(sh::text_of(IconData_.szTip)) + "\"");
    } else {
        log("the shell refused the tray icon");
    }
}

void TMainForm::FormDestroy() {
    // Uses the same window and uID as the add, so this removes the icon that FormCreate added.
    log(desktop_.notify_icon(sh::notify_message::remove, IconData_) ? "tray icon removed"
                                                                     : "the shell did not remove the tray icon");
}

void TMainForm::TrayMessage(std::uintptr_t, std::intptr_t lparam) {
    // Every other mouse event on the icon is ignored.
    if (lparam != WM_RBUTTONDOWN) return;
    // Bringing the window to the foreground before the popup, and posting a null message after it,
    // is the usual Win32 pairing that lets the menu close when the user clicks elsewhere.
    desktop_.set_foreground(IconData_.Wnd);
    const sh::point at = desktop_.cursor_position();
    const int chosen = desktop_.popup_menu(PopupMenu1_, at);
    // The range check keeps a negative or out-of-range result from indexing the menu.
    log(chosen >= 0 && static_cast<std::size_t>(chosen) < PopupMenu1_.size()
            ? "tray menu: \"" + utf8(PopupMenu1_[static_cast<std::size_t>(chosen)].caption) + "\" chosen"
            : "tray menu closed");
    // "Quorlin" and the separator only produce a log line.
    if (chosen == Chiudi1) Chiudi1Click();
    desktop_.post_null_message(IconData_.Wnd);
}

void TMainForm::Chiudi1Click() { desktop_.quit(); }

void TMainForm::ShowBalloonTips(std::u16string_view TipInfo, std::u16string_view TipTitle) {
    IconData_.cbSize = sh::notify_icon_data_size;
    // With only nif_info set, modify changes the balloon and leaves the icon and tooltip alone;
    // this is why ShellRestarted sets the other flags again.
    IconData_.uFlags = sh::nif_info;
    sh::set_text(IconData_.szInfo, TipInfo);
    // Milliseconds.
    IconData_.uTimeoutOrVersion = 3000;  // uTimeout
    sh::set_text(IconData_.szInfoTitle, TipTitle);
    IconData_.dwInfoFlags = sh::niif_info;
    if (desktop_.notify_icon(sh::notify_message::modify, IconData_)) {
        log("balloon \"" + utf8(sh::text_of(IconData_.szInfoTitle)) + "\" shown: " + utf8(sh::text_of(IconData_.szInfo)));
    } else {
        log("the shell refused the balloon");
    }
    // The same field now carries the interface version that set_version reads.
    IconData_.uTimeoutOrVersion = sh::notifyicon_version;  // uVersion
    if (!desktop_.notify_icon(sh::notify_message::set_version, IconData_)) {
        log("setversion fail");
        // Runs on each barcode whose set_version call fails.
        desktop_.message_box(u"setversion fail");
    }
}

void TMainForm::DeliverBarcode(std::u16string_view T) {
    // Order: sound, balloon, the code's keys, then Enter.
    desktop_.play_beep();
    ShowBalloonTips(T, balloon_title);
    desktop_.send_keys(T);
    desktop_.send_keys(u"\r");
}

}  // namespace quorlin
