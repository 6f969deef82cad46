// TRemoteAction: an action shared by a remote profile, as this profile
// keeps it. Execute runs it on the remote profile through the profile that
// keeps it. Enabled follows the remote action's state when this profile
// subscribed to it. No lock (see remote_item.h); OnUpdate runs on the
// thread that handles the update notification.
#pragma once

#include <functional>

#include "tether/app_profile/remote_item.h"

namespace tether {

class TRemoteAction : public TCustomRemoteItem {
public:
    using TNotifyEvent = std::function<void(TRemoteAction* Sender)>;

    TRemoteAction() { FItemType = TTetheringRemoteItemType::Action; }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }

    // RunRemoteAction through Profile(): true when the remote side ran it.
    // False when the item has no profile; the profile's errors pass on.
    bool Execute();

    TNotifyEvent OnUpdate;

private:
    bool FEnabled = true;
};

}  // namespace tether
