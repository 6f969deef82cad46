/*
 * Gives a profile its identity and binds it to one manager. SetManager puts the profile in the
 * manager's list, subscribes to the manager's removal notice, and rebuilds one accepting protocol
 * for each implemented protocol-adapter pair. The profile owns those protocols in FProtocols and
 * forwards their command and stream handlers to its virtual OnCommand and OnStreamReceived.
 * SetEnabled starts or stops every protocol, and the enabled flag also decides whether newly built
 * protocols start at once. Connected profiles are keyed by manager and profile identifiers, and
 * Disconnect runs OnDisconnect before it drops an entry.
 */
#include "tether/manager/profile.h"

#include <algorithm>

#include "platform/guid.h"
#include "platform/text.h"
#include "tether/errors.h"
#include "tether/manager/adapter.h"
#include "tether/manager/manager.h"
#include "tether/manager/registries.h"

namespace tether {

TTetheringProfile::TTetheringProfile(platform::component* AOwner, TTetheringProtocolAdapters AllowedProtocolsAdapters)
    : platform::component(AOwner),
      FIdentifier(platform::new_guid()),
      FImplementedProtocolAdapters(std::move(AllowedProtocolsAdapters)) {
    // Text starts equal to the component name, and SetName keeps the two in step until Text is set
    // to something else.
    FText = name();
}

TTetheringProfile::~TTetheringProfile() {
    // Protocols are destroyed first, while the manager is still assigned; their handlers capture
    // this profile, so none may outlive it.
    ClearProtocols();
    FConnectedProfiles.clear();
    if (FManager) {
        remove_free_notification(FManager);
        FManager->UnRegisterProfile(this);
    }
    FManager = nullptr;
}

void TTetheringProfile::SetName(const std::string& NewName) {
    // Text follows a rename only while it still equals the old name: with name and text "P1",
    // SetName("P2") gives text "P2", but a text of "Kitchen" stays as it is.
    if (FText == name()) FText = NewName;
    set_name(NewName);
}

void TTetheringProfile::SetManager(TTetheringManager* AManager) {
    // Passing the current manager again skips the unregister but still registers again and
    // rebuilds the protocols; passing null leaves the old manager's list and keeps the existing
    // protocols.
    if (AManager != FManager && FManager) {
        remove_free_notification(FManager);
        FManager->UnRegisterProfile(this);
    }
    FManager = AManager;
    if (FManager) {
        free_notification(FManager);
        FManager->RegisterProfile(this);
        SetupProtocols();
    }
}

void TTetheringProfile::manager_destroying(TTetheringManager* AManager) {
    // Calls for any other manager are ignored, and the protocols are left in place.
    if (AManager != FManager) return;
    remove_free_notification(FManager);
    FManager->UnRegisterProfile(this);
    FManager = nullptr;
}

void TTetheringProfile::notification(platform::component* c, operation op) {
    platform::component::notification(c, op);
    if (op == operation::remove && FManager && c == FManager) manager_destroying(FManager);
}

void TTetheringProfile::SetImplementedProtocols(TTetheringProtocolAdapters Value) {
    FImplementedProtocolAdapters = std::move(Value);
    SetupProtocols();
}

void TTetheringProfile::SetupProtocols() {
    // Throws when no manager is assigned, so SetImplementedProtocols also throws here after it has
    // already stored the new pairs.
    if (!FManager) throw ETetheringException(std::string(consts::manager_not_assigned));
    ClearProtocols();
    for (const auto& [protocol_type, adapter_type] : FImplementedProtocolAdapters) {
        // Null when the manager has no adapter of that type; the protocol factory receives the
        // null as is.
        TTetheringAdapter* adapter = GetAdapter(adapter_type);
        // Built in the accepting role (AsClient false) and started at once only when the profile
        // is enabled; an unregistered protocol type yields null, and that pair is skipped.
        auto protocol = TTetheringProtocols::GetProtocolInstance(protocol_type, adapter, false, FEnabled);
        if (!protocol) continue;
        protocol->OnCommand = [this](TTetheringProtocol* Sender, const TTetheringCommand& ACommand,
                                     std::vector<TTetheringCommand>& Response, const platform::net::endpoint& APeer) {
            OnCommand(Sender, ACommand, Response, APeer);
        };
        protocol->OnStreamReceived = [this](TTetheringProtocol* Sender, const std::string& AProfileId,
                                            stream_ptr AStream, const std::string& ADescription) {
            OnStreamReceived(Sender, AProfileId, std::move(AStream), ADescription);
        };
        FProtocols.push_back(std::move(protocol));
    }
}

void TTetheringProfile::ClearProtocols() {
    while (!FProtocols.empty()) FProtocols.pop_back();
}

void TTetheringProfile::StartCommunication() {
    for (auto& p : FProtocols) p->StartCommunication();
}

void TTetheringProfile::StopCommunication() {
    for (auto& p : FProtocols) p->StopCommunication();
}

void TTetheringProfile::SetEnabled(bool Value) {
    // No-op when the value is unchanged; the stored flag also decides whether later SetupProtocols
    // calls start the protocols they build.
    if (Value == FEnabled) return;
    FEnabled = Value;
    if (Value) {
        StartCommunication();
    } else {
        StopCommunication();
    }
}

TTetheringAdapter* TTetheringProfile::GetAdapter(const std::string& AnAdapterType) const {
    if (!FManager) return nullptr;
    for (const auto& adapter : FManager->Adapters()) {
        // The first adapter whose type matches exactly wins.
        if (adapter->AdapterType() == AnAdapterType) return adapter.get();
    }
    return nullptr;
}

bool TTetheringProfile::CheckProtocolAdapter(const std::string& AProtocolType, const std::string& AnAdapterType) const {
    // Checks the configured pairs, not the protocols actually built, so a pair whose protocol type
    // is unregistered still matches.
    return std::any_of(FImplementedProtocolAdapters.begin(), FImplementedProtocolAdapters.end(),
                       [&](const auto& pair) { return pair.first == AProtocolType && pair.second == AnAdapterType; });
}

bool TTetheringProfile::CheckManager(const std::string& AManagerID) const {
    if (!FManager) return false;
    for (const auto& m : FManager->PairedManagersSnapshot()) {
        if (platform::text::equals_ascii_ci(m.ManagerIdentifier, AManagerID)) return true;
    }
    return false;
}

void TTetheringProfile::AddConnectedProfile(const TTetheringProfileInfo& AProfileInfo) {
    auto it = std::find_if(FConnectedProfiles.begin(), FConnectedProfiles.end(),
                           [&](const auto& p) { return same_profile(p, AProfileInfo); });
    // An existing entry with the same manager and profile identifiers is replaced, and the new
    // record goes to the end: [A, B] plus a newer A' gives [B, A'].
    if (it != FConnectedProfiles.end()) FConnectedProfiles.erase(it);
    FConnectedProfiles.push_back(AProfileInfo);
}

void TTetheringProfile::Disconnect(const TTetheringProfileInfo& AProfile) {
    auto it = std::find_if(FConnectedProfiles.begin(), FConnectedProfiles.end(),
                           [&](const auto& p) { return same_profile(p, AProfile); });
    if (it == FConnectedProfiles.end()) return;
    // The handler runs while the profile is still in the list; a profile that is not in the list
    // triggers no handler.
    DoOnDisconnect(AProfile);
    // The handler may have changed the list: look again.
    it = std::find_if(FConnectedProfiles.begin(), FConnectedProfiles.end(),
                      [&](const auto& p) { return same_profile(p, AProfile); });
    if (it != FConnectedProfiles.end()) FConnectedProfiles.erase(it);
}

// Returns a copy, unlike ConnectedProfiles, which exposes the live list.
TTetheringProfileInfoList TTetheringProfile::GetConnectedProfiles() const { return FConnectedProfiles; }

void TTetheringProfile::DoOnDisconnect(const TTetheringProfileInfo& AProfileInfo) {
    if (OnDisconnect) OnDisconnect(this, AProfileInfo);
}

}  // namespace tether
