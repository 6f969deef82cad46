/*
 * Implements the shared adapter base, which carries network events into the owning manager. Each
 * Do relay and credential relay forwards to FManager when one is set. With no manager, a relay
 * drops the event or answers false or empty. A discovery runs as start_discovery (clear the found
 * list, make and start a timer), then AddManagerInfo calls from the network side, then
 * end_discovery when the timer fires. end_discovery hands the collected list to the manager.
 * ProfilesInfo builds the reply a remote side gets when it asks for profiles, and AddProfiles
 * takes such a reply in.
 */
#include "tether/manager/adapter.h"

#include "platform/main_thread.h"
#include "tether/manager/hash.h"
#include "tether/manager/manager.h"
#include "tether/manager/profile.h"

namespace tether {

// The timer goes first because its event captures this adapter and calls its virtual handlers.
TTetheringAdapter::~TTetheringAdapter() { FTimerManager.reset(); }

// Each info record is tagged with this adapter, so the manager can later reach the remote manager
// through the adapter that found it.
TTetheringManagerInfo TTetheringAdapter::make_info(const std::string& AManagerIdentifier,
                                                   const std::string& AManagerName, const std::string& AManagerText,
                                                   const std::string& AConnectionString) {
    return TTetheringManagerInfo{AManagerIdentifier, AManagerName, AManagerText, AConnectionString, this};
}

void TTetheringAdapter::AddManagerInfo(const std::string& AManagerIdentifier, const std::string& AManagerName,
                                       const std::string& AManagerText, const std::string& AConnectionString) {
    platform::lock_guard g(FRemoteManagersLock);
    // Entries pile up until the next start_discovery clears them, so one manager answering twice
    // appears twice.
    FRemoteManagers.push_back(make_info(AManagerIdentifier, AManagerName, AManagerText, AConnectionString));
}

void TTetheringAdapter::DoPairedFromLocal(const std::string& AManagerIdentifier, const std::string& AManagerName,
                                          const std::string& AManagerText, const std::string& AConnectionString) {
    if (FManager) FManager->DoPairedFromLocal(make_info(AManagerIdentifier, AManagerName, AManagerText, AConnectionString));
}

void TTetheringAdapter::DoPairedToRemote(const std::string& AManagerIdentifier, const std::string& AManagerName,
                                         const std::string& AManagerText, const std::string& AConnectionString) {
    if (FManager) FManager->DoPairedToRemote(make_info(AManagerIdentifier, AManagerName, AManagerText, AConnectionString));
}

void TTetheringAdapter::DoAuthErrorFromLocal(const std::string& ManagerIdentifier) {
    if (FManager) FManager->DoAuthErrorFromLocal(ManagerIdentifier);
}

void TTetheringAdapter::DoAuthErrorFromRemote(const std::string& ManagerIdentifier) {
    if (FManager) FManager->DoAuthErrorFromRemote(ManagerIdentifier);
}

void TTetheringAdapter::DoNewManager(const TTetheringManagerInfo& AManager) {
    if (FManager) FManager->DoNewManager(AManager);
}

void TTetheringAdapter::DoUnPairManager(const TTetheringManagerInfo& AManager) {
    if (FManager) FManager->DoUnPairManager(AManager);
}

void TTetheringAdapter::DoRemoteManagerShutdown(const std::string& ManagerIdentifier) {
    if (FManager) FManager->DoRemoteManagerShutdown(ManagerIdentifier);
}

void TTetheringAdapter::DoRequestManagerPassword(const std::string& RemoteIdentifier, std::string& Password) {
    if (FManager) FManager->DoRequestManagerPassword(RemoteIdentifier, Password);
}

void TTetheringAdapter::DoLaunchNotification(const std::string& AProfileId, const std::string& ANotification,
                                             const std::string& Data) {
    // The adapter's launch notification reaches the manager as DoRequestedNotification.
    if (FManager) FManager->DoRequestedNotification(AProfileId, ANotification, Data);
}

void TTetheringAdapter::SaveTokenFromLocal(const std::string& AManager, const std::string& Seed) {
    if (FManager) FManager->SaveTokenFromLocal(AManager, Seed);
}

void TTetheringAdapter::SaveTokenFromRemote(const std::string& AManager, const std::string& Seed) {
    if (FManager) FManager->SaveTokenFromRemote(AManager, Seed);
}

bool TTetheringAdapter::CheckPassword(const std::string& APassword, const std::string& Seed) {
    // With no manager, every password proof is refused.
    return FManager && FManager->CheckPassword(APassword, Seed);
}

bool TTetheringAdapter::CheckToken(const std::string& AManager, const std::string& Seed, const std::string& Token) {
    return FManager && FManager->CheckToken(AManager, Seed, Token);
}

std::string TTetheringAdapter::GenerateToken(const std::string& AManager, const std::string& Seed) {
    // With no manager, the token is empty and cannot match any CheckToken on the other side.
    return FManager ? FManager->GenerateToken(AManager, Seed) : std::string();
}

std::string TTetheringAdapter::GetHash(const std::string& Data) { return TTetheringHash::GetHash(Data); }

// The requested length is ignored; the text is always 10 characters.
std::string TTetheringAdapter::GetRandomString(int) { return TTetheringHash::GetRandomString(10); }

std::vector<std::string> TTetheringAdapter::GetKnownManagers() {
    return FManager ? FManager->KnownManagers() : std::vector<std::string>{};
}

void TTetheringAdapter::SetLocalConnectionString(const std::string& ALocalConnection) {
    // An empty text neither clears the stored string nor reaches the manager.
    if (ALocalConnection.empty()) return;
    {
        platform::lock_guard g(FConnectionStringLock);
        FAdapterConnectionString = ALocalConnection;
    }
    // The manager is told outside the lock, so its handler cannot deadlock against
    // AdapterConnectionString callers.
    if (FManager) FManager->SetLocalConnectionString(ALocalConnection);
}

std::string TTetheringAdapter::AdapterConnectionString() const {
    platform::lock_guard g(FConnectionStringLock);
    return FAdapterConnectionString;
}

// Shared by both discovery kinds; only the handler fired at timeout differs.
void TTetheringAdapter::start_discovery(std::uint32_t TimeOut, void (TTetheringAdapter::*handler)(void*)) {
    {
        platform::lock_guard g(FRemoteManagersLock);
        // Cleared before the new timer exists, so answers from the previous round are dropped
        // rather than reported with this one.
        FRemoteManagers.clear();
    }
    // The old timer is destroyed before the new one is made, so a previous round's timeout cannot
    // fire into this one.
    FTimerManager.reset();
    // Calling through a pointer to a virtual member dispatches to the derived override, so an
    // adapter's own EndManagersTimer still runs.
    FTimerManager = GenerateTimer(TimeOut, [this, handler](void* Sender) { (this->*handler)(Sender); });
    if (FTimerManager) FTimerManager->Start();
}

void TTetheringAdapter::StartManagersDiscovery(std::uint32_t TimeOut) {
    start_discovery(TimeOut, &TTetheringAdapter::EndManagersTimer);
}

void TTetheringAdapter::StartManagersAutoConnect(std::uint32_t TimeOut) {
    start_discovery(TimeOut, &TTetheringAdapter::AutoConnectEndManagersTimer);
}

void TTetheringAdapter::CancelManagersDiscovery() { FTimerManager.reset(); }

void TTetheringAdapter::end_discovery(bool auto_connect) {
    // Only cancelled, not destroyed: this is normally reached from the timer's own event.
    if (FTimerManager) FTimerManager->Cancel();
    if (!FManager) return;
    // Held while the manager reads the list, so that a late answer either
    // makes it into this list or waits until the handler has returned.
    platform::lock_guard g(FRemoteManagersLock);
    if (auto_connect) {
        // Auto-connect gets the list by pointer and plain discovery by const reference; both run
        // while the list lock is still held.
        FManager->DoEndAutoConnectDiscover(&FRemoteManagers);
    } else {
        FManager->DoEndManagersDiscovery(FRemoteManagers);
    }
}

void TTetheringAdapter::EndManagersTimer(void*) { end_discovery(false); }

void TTetheringAdapter::AutoConnectEndManagersTimer(void*) { end_discovery(true); }

void TTetheringAdapter::EndProfilesTimer(const TTetheringProfileInfoList* Sender) {
    // Sender is null when the wait ran out and the parsed reply otherwise; the manager gets it
    // unchanged.
    if (FManager) FManager->DoEndProfilesDiscovery(Sender);
}

std::unique_ptr<TTetheringAdapter::TThreadTimer> TTetheringAdapter::GenerateTimer(std::uint32_t TimeOut,
                                                                                  TThreadTimer::TNotifyEvent AEvent) {
    // Through the manager when one is set, otherwise a plain timer; either way it is returned
    // unstarted.
    if (FManager) return FManager->GenerateTimer(TimeOut, std::move(AEvent));
    return std::make_unique<TThreadTimer>(std::move(AEvent), TimeOut);
}

std::string TTetheringAdapter::ProfilesInfo() {
    if (!FManager) return {};
    // Read once so every protocol builds its connection string from the same local string.
    const std::string local = FManager->LocalConnectionString();
    TTetheringProfileInfoList list;
    // Under the manager's profile lock: this runs on the receive thread.
    FManager->ForEachRegisteredProfile([&](TTetheringProfile* profile) {
        // Hidden profiles are left out of the reply entirely.
        if (!profile->Visible()) return;
        TTetheringProfileInfo info;
        info.ManagerIdentifier = FManager->Identifier();
        info.ProfileIdentifier = profile->Identifier();
        info.ProfileText = profile->Text();
        info.ProfileGroup = profile->Group();
        info.ProfileType = profile->ProfileType();
        for (const auto& protocol : profile->Protocols()) {
            // One allowed connection per protocol; a protocol with no adapter gets an empty
            // adapter type.
            info.AllowedConnections.push_back(TTetheringAllowedConnection{
                protocol->ProtocolType(), protocol->Adapter() ? protocol->Adapter()->AdapterType() : std::string(),
                protocol->GetConnectionString(local)});
        }
        list.push_back(std::move(info));
    });
    // With no visible profiles, an empty list is still written, so the asker gets a reply rather
    // than a timeout.
    return write_profiles_list(list);
}

void TTetheringManagerCommunicationThread::AddProfiles(const std::string& AData) {
    // Cancelled first, so the profile timeout cannot also end this discovery once a reply has
    // arrived.
    FAdapter->CancelProfilesDiscovery();
    // With no callback, the reply is not even parsed.
    if (!FNotifyEndProfileDiscovery) return;
    const TTetheringProfileInfoList list = read_profiles_list(AData);
    // The list lives on this stack; capturing it by reference holds only because synchronize waits
    // for the main thread to finish.
    platform::main_thread::synchronize([&] { FNotifyEndProfileDiscovery(&list); });
}

}  // namespace tether
