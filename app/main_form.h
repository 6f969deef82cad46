// TMainForm: Quorlin's only window, never shown. It keeps the notification
// icon record, offers the tray menu ("Quorlin", "-", "Chiudi") and delivers
// each barcode: the sound, the balloon "Received new BarCode", the keys of
// the code and Enter. Everything here runs on the main thread and talks to
// the desktop only through platform::shell::desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/shell/desktop.h"
#include "platform/shell/notify_icon.h"

namespace tether {
class TTetheringManager;
class TTetheringAppProfile;
class TRemoteResource;
}  // namespace tether

namespace quorlin {

// WM_USER + 555: the message the icon sends for mouse events.
inline constexpr std::uint32_t tray_callback_message = 1579;
inline constexpr std::intptr_t WM_RBUTTONDOWN = 516;
inline constexpr std::u16string_view balloon_title = u"Received new BarCode";

// The executable's file name without its directory, cut before its first
// ".", every character after the first in lower case: SCAN.Server.exe
// gives "Scan".
std::u16string application_title(std::u16string_view executable_path);

class TMainForm : public platform::component {
public:
    // The desktop outlives the form.
    TMainForm(platform::component* AOwner, platform::shell::desktop& Desktop);
    ~TMainForm() override;

    // Creates the form's tethering components in their order, with their
    // settings: TetheringManager1 ("BarcodeReceiverManager", the password
    // from the settings file) and TetheringAppProfile1 ("BarcodeReceiver",
    // group "Scanner"). Setting the profile's manager starts the network:
    // socket errors and ETetheringException pass through to the caller.
    void CreateTethering(const std::string& Password);
    // The profile's resource-received handler: delivers the String slot.
    void TetheringAppProfile1ResourceReceived(tether::TTetheringAppProfile* Sender, tether::TRemoteResource* AResource);

    // Fills IconData and adds the icon.
    void FormCreate();
    // Removes the icon.
    void FormDestroy();
    // The icon's callback: only a right button press opens the menu.
    void TrayMessage(std::uintptr_t wparam, std::intptr_t lparam);
    // Ends the main loop; the program then closes down.
    void Chiudi1Click();
    void ShowBalloonTips(std::u16string_view TipInfo, std::u16string_view TipTitle);
    // The shell restarted with an empty notification area: the icon is
    // added again, or the program could no longer be closed.
    void ShellRestarted();
    // Sound, balloon, the keys of T, Enter.
    void DeliverBarcode(std::u16string_view T);

    // With --verbose: one line for what the shell made of each icon call
    // (icon added, balloon shown, icon removed, refusals) and for the menu
    // choice. Unset, nothing is logged.
    std::function<void(const std::string&)> shell_log;

    const platform::shell::TNewNotifyIconData& IconData() const { return IconData_; }
    const std::vector<platform::shell::menu_item>& PopupMenu1() const { return PopupMenu1_; }

    tether::TTetheringManager* TetheringManager1 = nullptr;       // owned as a component
    tether::TTetheringAppProfile* TetheringAppProfile1 = nullptr;  // owned as a component

private:
    void log(const std::string& line) const;

    platform::shell::desktop& desktop_;
    platform::shell::TNewNotifyIconData IconData_;
    std::vector<platform::shell::menu_item> PopupMenu1_;
};

}  // namespace quorlin
