/*
 * Implements the manager as the hub between owned adapters, unowned local profiles and the remote
 * managers and profiles it has learned of. Adapters report results through the Do* methods, which
 * update the remote, paired and auto-connect lists and raise the matching events. Pairing runs out
 * through an adapter and comes back through DoPairedFromLocal or DoPairedToRemote, which record
 * the pair and start profile discovery; during auto-connect the discovered profiles are then
 * connected by group. FProfilesLock and the FNotifying counter let UnRegisterProfile wait for
 * notifications the receive thread is still delivering. Loops that call into profiles or adapters
 * run over copies, because handlers may change the lists.
 */
#include "tether/manager/manager.h"

#include <algorithm>

#include "platform/guid.h"
#include "platform/main_thread.h"
#include "tether/errors.h"
#include "tether/manager/profile.h"
#include "tether/manager/registries.h"

namespace tether {

namespace {

// Removes every element that matches pred and keeps the others in their order (erase-remove).
template <class List, class Pred>
void erase_all(List& list, Pred pred) {
    list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

}  // namespace

TTetheringManager::TTetheringManager(platform::component* AOwner) : platform::component(AOwner) {
    // Text starts equal to the component name, so SetName can later carry it along.
    FText = name();
}

// Teardown order: adapters announce the shutdown, profiles are told in reverse registration order,
// the profile list is cleared, adapters are destroyed one at a time, and the storage goes last.
TTetheringManager::~TTetheringManager() {
    // Peers hear of the shutdown first, while every adapter still listens.
    for (auto& adapter : FAdapters) adapter->NotifyShutdown();
    // A copy, since manager_destroying may unregister the profile and so change
    // FRegisteredProfiles during the loop.
    const auto profiles = FRegisteredProfiles;
    for (auto it = profiles.rbegin(); it != profiles.rend(); ++it) (*it)->manager_destroying(this);
    {
        platform::lock_guard g(FProfilesLock);
        FRegisteredProfiles.clear();
    }
    while (!FAdapters.empty()) UnRegisterAdapter(FAdapters.front().get());
    FStorage.reset();
}

void TTetheringManager::SetName(const std::string& NewName) {
    // Only a Text still equal to the old name follows it: with name and Text both "M1",
    // SetName("Hub") makes Text "Hub", but a Text of "Kitchen" stays.
    if (FText == name()) FText = NewName;
    set_name(NewName);
}

void TTetheringManager::SetEnabled(bool Value) {
    // Setting the current value returns early, so adapters and profiles never get a second Start
    // or Stop call.
    if (Value == FEnabled) return;
    FEnabled = Value;
    for (auto& adapter : FAdapters) {
        if (Value) {
            adapter->StartListening();
        } else {
            adapter->StopListening();
        }
    }
    // Adapters are switched first, then profiles, in registration order.
    for (TTetheringProfile* profile : FRegisteredProfiles) {
        if (Value) {
            profile->StartCommunication();
        } else {
            profile->StopCommunication();
        }
    }
}

std::string TTetheringManager::LocalConnectionString() const {
    platform::lock_guard g(FPairedLock);
    return FLocalConnectionString;
}

void TTetheringManager::SetLocalConnectionString(const std::string& AConnectionString) {
    platform::lock_guard g(FPairedLock);
    FLocalConnectionString = AConnectionString;
}

std::string TTetheringManager::Password() const {
    platform::lock_guard g(FCredentialsLock);
    return FPassword;
}

void TTetheringManager::SetPassword(std::string APassword) {
    platform::lock_guard g(FCredentialsLock);
    FPassword = std::move(APassword);
}

// --- adapters and profiles ---

void TTetheringManager::AutoCreateAdapters() {
    // Any adapter already present, even one registered by hand, suppresses the automatic ones.
    if (!FAdapters.empty()) return;
    for (const std::string& type : TTetheringAdapters::GetAdapterTypes()) {
        if (auto adapter = TTetheringAdapters::GetAdapterInstance(type)) RegisterAdapter(std::move(adapter));
    }
}

void TTetheringManager::RegisterAdapter(std::unique_ptr<TTetheringAdapter> AnAdapter) {
    // The identifier is settled on the first registration, even one with a null adapter. With a
    // storage it comes from the storage together with the known managers; otherwise a new GUID is
    // made.
    if (FIdentifier.empty()) {
        std::unique_ptr<TTetheringCustomStorage> storage;
        DoRequestStorage(storage);
        if (storage) {
            FStorage = std::move(storage);
            FIdentifier = FStorage->LoadManagerGUID();
            platform::lock_guard g(FCredentialsLock);
            // The known managers are guarded because the receive thread reads them through the
            // credential operations.
            FStorage->LoadRemoteManagersGUIDs(FKnownManagers);
        } else {
            FIdentifier = platform::new_guid();
        }
    }
    if (!AnAdapter) return;
    for (const auto& a : FAdapters) {
        if (a.get() == AnAdapter.get()) {
            (void)AnAdapter.release();  // already ours
            return;
        }
    }
    TTetheringAdapter* adapter = AnAdapter.get();
    adapter->SetManager(this);
    FAdapters.push_back(std::move(AnAdapter));
    // A disabled manager keeps the adapter silent until SetEnabled(true) starts it.
    if (FEnabled) adapter->StartListening();
}

void TTetheringManager::UnRegisterAdapter(TTetheringAdapter* AnAdapter) {
    auto it = std::find_if(FAdapters.begin(), FAdapters.end(), [&](const auto& a) { return a.get() == AnAdapter; });
    // A pointer that is not registered is ignored.
    if (it == FAdapters.end()) return;
    // Out of the list first, so nothing reaches it through the manager while
    // it is being destroyed.
    std::unique_ptr<TTetheringAdapter> doomed = std::move(*it);
    FAdapters.erase(it);
    doomed.reset();
}

void TTetheringManager::RegisterProfile(TTetheringProfile* AProfile) {
    if (!AProfile) return;
    // Null pointers and profiles already registered are ignored. The list is read here without the
    // lock, as main-thread readers may.
    if (std::find(FRegisteredProfiles.begin(), FRegisteredProfiles.end(), AProfile) != FRegisteredProfiles.end()) return;
    // The first registered profile triggers adapter creation, and with it the identifier.
    AutoCreateAdapters();
    platform::lock_guard g(FProfilesLock);
    FRegisteredProfiles.push_back(AProfile);
}

void TTetheringManager::UnRegisterProfile(TTetheringProfile* AProfile) {
    {
        platform::lock_guard g(FProfilesLock);
        // The lock is released before waiting, because the notification guard must take it to
        // decrement FNotifying.
        erase_all(FRegisteredProfiles, [&](TTetheringProfile* p) { return p == AProfile; });
    }
    // A notification already on its way to the profile finishes before the
    // profile may go; its handler may be waiting for this thread meanwhile.
    platform::main_thread::wait_pumping([this] {
        platform::lock_guard g(FProfilesLock);
        // FNotifying counts every notification in flight, not only those for this profile, so this
        // waits until none is being delivered.
        return FNotifying == 0;
    });
}

TTetheringProfile* TTetheringManager::FindRegisteredProfile(const std::string& AProfileId) const {
    platform::lock_guard g(FProfilesLock);
    for (TTetheringProfile* p : FRegisteredProfiles) {
        // Returns the first profile with that identifier, or nullptr.
        if (p->Identifier() == AProfileId) return p;
    }
    return nullptr;
}

void TTetheringManager::ForEachRegisteredProfile(const std::function<void(TTetheringProfile*)>& fn) const {
    platform::lock_guard g(FProfilesLock);
    for (TTetheringProfile* p : FRegisteredProfiles) fn(p);
}

std::unique_ptr<TThreadTimer> TTetheringManager::GenerateTimer(std::uint32_t TimeOut, TThreadTimer::TNotifyEvent AEvent) {
    return std::make_unique<TThreadTimer>(std::move(AEvent), TimeOut);
}

// --- discovery ---

void TTetheringManager::DiscoverManagers(std::uint32_t Timeout) {
    // The exception text is filled in with this manager's identifier.
    if (!FEnabled) throw ETetheringException(consts::manager_disabled, FIdentifier);
    for (auto& adapter : FAdapters) adapter->StartManagersDiscovery(Timeout);
}

void TTetheringManager::CancelDiscoverManagers() {
    for (auto& adapter : FAdapters) adapter->CancelManagersDiscovery();
}

void TTetheringManager::DiscoverProfiles(const TTetheringManagerInfo& ARemoteManager, std::uint32_t Timeout) {
    // A record without an adapter, such as the empty record from FindManager, does nothing.
    if (ARemoteManager.Adapter) ARemoteManager.Adapter->StartProfilesDiscovery(ARemoteManager, Timeout);
}

void TTetheringManager::CancelDiscoverProfiles(const TTetheringManagerInfo& ARemoteManager) {
    // The adapter's cancel takes no manager, so the record only selects the adapter.
    if (ARemoteManager.Adapter) ARemoteManager.Adapter->CancelProfilesDiscovery();
}

void TTetheringManager::AutoConnect(std::uint32_t Timeout) {
    for (auto& adapter : FAdapters) adapter->StartManagersAutoConnect(Timeout);
}

void TTetheringManager::DoEndManagersDiscovery(const TTetheringManagerInfoList& RemoteManagers) {
    // New managers are merged before the event, so a handler already sees them in
    // RemoteManagers().
    RegisterManagers(&RemoteManagers);
    if (OnEndManagersDiscovery) OnEndManagersDiscovery(this, RemoteManagers);
}

void TTetheringManager::DoEndAutoConnectDiscover(const TTetheringManagerInfoList* RemoteManagers) {
    // A null list leaves auto-connect off and pairs nothing.
    if (!RemoteManagers) return;
    RegisterManagers(RemoteManagers);
    for (const auto& m : *RemoteManagers) {
        // FRemoteAutoManagers holds the managers this round still waits on; each is removed when
        // its profiles arrive or when authentication fails.
        if (!ManagerExists(FRemoteAutoManagers, m.ManagerIdentifier)) FRemoteAutoManagers.push_back(m);
    }
    // Set before pairing, so the profile discoveries that pairing starts are handled as
    // auto-connect results.
    FAutoConnect = true;
    // A copy: pairing may call back into the manager and change lists.
    const TTetheringManagerInfoList found = *RemoteManagers;
    // PairManager skips managers that are already paired.
    for (const auto& m : found) PairManager(m);
}

void TTetheringManager::DoEndProfilesDiscovery(const TTetheringProfileInfoList* RemoteProfiles) {
    if (RemoteProfiles) {
        RegisterProfiles(RemoteProfiles);
        // Outside auto-connect, or for a null or empty list, OnEndProfilesDiscovery is raised
        // instead of connecting.
        if (FAutoConnect && !RemoteProfiles->empty()) {
            // The whole list is attributed to the manager of its first record.
            const int index = FindAutoManager(RemoteProfiles->front().ManagerIdentifier);
            if (index >= 0) {
                FRemoteAutoManagers.erase(FRemoteAutoManagers.begin() + index);
                // A copy, because Connect may call back and change the registered profiles.
                const auto profiles = FRegisteredProfiles;
                for (TTetheringProfile* local : profiles) {
                    if (local->Group().empty()) continue;
                    for (const auto& remote : *RemoteProfiles) {
                        // Every grouped local profile connects to every remote profile of the same
                        // group: a local profile in group "G", with remote profiles in "G" and
                        // "H", connects only to the first.
                        if (remote.ProfileGroup == local->Group()) local->Connect(remote, "", "");
                    }
                }
            }
            // OnEndAutoConnect fires once every awaited manager has answered; the event for this
            // discovery is not raised.
            if (FRemoteAutoManagers.empty()) {
                FAutoConnect = false;
                if (OnEndAutoConnect) OnEndAutoConnect(this);
            }
            return;
        }
    }
    if (OnEndProfilesDiscovery) OnEndProfilesDiscovery(this, RemoteProfiles);
}

void TTetheringManager::DoNewManager(const TTetheringManagerInfo& AManager) {
    if (OnNewManager) OnNewManager(this, AManager);
}

// --- pairing ---

void TTetheringManager::PairManager(const TTetheringManagerInfo& ARemoteManager) {
    // Managers already paired, and records without an adapter, are skipped.
    if (IsPaired(ARemoteManager.ManagerIdentifier)) return;
    if (!ARemoteManager.Adapter) return;
    ARemoteManager.Adapter->PairManager(ARemoteManager);
}

void TTetheringManager::add_paired(const TTetheringManagerInfo& AManagerInfo) {
    platform::lock_guard g(FPairedLock);
    // One record per identifier; the first one stays.
    if (!ManagerExists(FPairedManagers, AManagerInfo.ManagerIdentifier)) FPairedManagers.push_back(AManagerInfo);
}

void TTetheringManager::DoPairedFromLocal(const TTetheringManagerInfo& AManagerInfo) {
    add_paired(AManagerInfo);
    // Both pairing directions record the pair, then request that manager's profiles with a timeout
    // of 5000.
    DiscoverProfiles(AManagerInfo, 5000);
    if (OnPairedFromLocal) OnPairedFromLocal(this, AManagerInfo);
}

void TTetheringManager::DoPairedToRemote(const TTetheringManagerInfo& AManagerInfo) {
    add_paired(AManagerInfo);
    DiscoverProfiles(AManagerInfo, 5000);
    if (OnPairedToRemote) OnPairedToRemote(this, AManagerInfo);
}

void TTetheringManager::remove_paired(const std::string& AManagerIdentifier) {
    platform::lock_guard g(FPairedLock);
    erase_all(FPairedManagers, [&](const auto& m) { return m.ManagerIdentifier == AManagerIdentifier; });
}

void TTetheringManager::forget_paired_manager(const std::string& AManagerIdentifier) {
    if (IsPaired(AManagerIdentifier)) {
        // Profiles are disconnected while the pair is still recorded, then the pair is removed.
        DisconnetProfilesFromManager(AManagerIdentifier);
        remove_paired(AManagerIdentifier);
    }
    // The known-manager line is dropped even when the manager was not paired.
    remove_known_manager(AManagerIdentifier);
}

void TTetheringManager::UnPairManager(const TTetheringManagerInfo& ARemoteManager) {
    if (!ARemoteManager.Adapter) return;
    // The adapter is told first. A record without an adapter changes nothing, not even local
    // state.
    ARemoteManager.Adapter->UnPairManager(ARemoteManager);
    forget_paired_manager(ARemoteManager.ManagerIdentifier);
}

void TTetheringManager::UnPairManager(const std::string& ARemoteManagerIdentifier) {
    // An unpaired identifier yields the empty record, so nothing happens.
    UnPairManager(FindManager(ARemoteManagerIdentifier));
}

void TTetheringManager::DoUnPairManager(const TTetheringManagerInfo& AManager) {
    forget_paired_manager(AManager.ManagerIdentifier);
    if (OnUnPairManager) OnUnPairManager(this, AManager);
}

void TTetheringManager::DisconnetProfilesFromManager(const std::string& AManagerId) {
    const auto profiles = FRegisteredProfiles;
    // Profiles are told in reverse registration order, on a copy; FRemoteAutoManagers is left as
    // it is.
    for (auto it = profiles.rbegin(); it != profiles.rend(); ++it) (*it)->DisconnectFromManager(AManagerId);
    erase_all(FRemoteProfiles, [&](const auto& p) { return p.ManagerIdentifier == AManagerId; });
    erase_all(FRemoteManagers, [&](const auto& m) { return m.ManagerIdentifier == AManagerId; });
}

void TTetheringManager::DoRemoteManagerShutdown(const std::string& ManagerIdentifier) {
    if (!IsPaired(ManagerIdentifier)) return;
    // Walks backwards, because the erase below may remove several matching records at once. For
    // example, in a list of 3 where i=2 matches and erasing it also removes index 1, the size
    // drops to 1, so i=1 is skipped and i=0 is still checked.
    for (size_t i = FRemoteProfiles.size(); i-- > 0;) {
        if (i >= FRemoteProfiles.size()) continue;  // a Disconnect handler shrank the list
        if (FRemoteProfiles[i].ManagerIdentifier != ManagerIdentifier) continue;
        // A copy, because the erase and the Disconnect handlers can invalidate references into the
        // list.
        const TTetheringProfileInfo record = FRemoteProfiles[i];
        const auto profiles = FRegisteredProfiles;
        for (TTetheringProfile* local : profiles) local->Disconnect(record);
        erase_all(FRemoteProfiles, [&](const auto& p) { return same_profile(p, record); });
    }
    // The event runs while the manager is still paired; unlike unpairing, its known-manager line
    // is kept.
    if (OnRemoteManagerShutdown) OnRemoteManagerShutdown(this, ManagerIdentifier);
    remove_paired(ManagerIdentifier);
    erase_all(FRemoteManagers, [&](const auto& m) { return m.ManagerIdentifier == ManagerIdentifier; });
}

void TTetheringManager::auth_error(const std::string& ManagerIdentifier, const TTetheringManagerIdEvent& event) {
    if (FAutoConnect) {
        const int index = FindAutoManager(ManagerIdentifier);
        // The round forgets this manager, but OnEndAutoConnect is not checked here.
        if (index >= 0) FRemoteAutoManagers.erase(FRemoteAutoManagers.begin() + index);
    }
    remove_known_manager(ManagerIdentifier);
    if (event) event(this, ManagerIdentifier);
}

void TTetheringManager::DoAuthErrorFromLocal(const std::string& ManagerIdentifier) {
    auth_error(ManagerIdentifier, OnAuthErrorFromLocal);
}

void TTetheringManager::DoAuthErrorFromRemote(const std::string& ManagerIdentifier) {
    auth_error(ManagerIdentifier, OnAuthErrorFromRemote);
}

// --- notifications ---

void TTetheringManager::SendNotification(const std::string& AManagerId, const std::string& AProfileId,
                                         const std::string& ANotification, const std::string& Data) {
    // The own identifier builds a record with only the connection string and sends it through
    // every adapter. Other identifiers must be paired, because an unpaired identifier yields an
    // empty record with no adapter.
    if (AManagerId == FIdentifier) {
        TTetheringManagerInfo self;
        self.ConnectionString = LocalConnectionString();
        for (auto& adapter : FAdapters) adapter->SendNotification(self, AProfileId, ANotification, Data);
        return;
    }
    const TTetheringManagerInfo paired = FindManager(AManagerId);
    if (paired.Adapter) paired.Adapter->SendNotification(paired, AProfileId, ANotification, Data);
}

void TTetheringManager::DoRequestedNotification(const std::string& AProfileId, const std::string& ANotification,
                                                const std::string& Data) {
    TTetheringProfile* profile = nullptr;
    {
        platform::lock_guard g(FProfilesLock);
        for (TTetheringProfile* p : FRegisteredProfiles) {
            // The profile is found and counted inside one locked section, so UnRegisterProfile
            // cannot finish between the two.
            if (p->Identifier() == AProfileId) {
                profile = p;
                ++FNotifying;
                break;
            }
        }
    }
    if (!profile) return;
    // The count drops even if Notify throws, and the wake lets a waiting UnRegisterProfile recheck
    // its condition.
    struct done_guard {
        TTetheringManager& m;
        ~done_guard() {
            {
                platform::lock_guard g(m.FProfilesLock);
                --m.FNotifying;
            }
            platform::main_thread::wake();
        }
    } done{*this};
    profile->Notify(ANotification, Data);
}

// --- look-ups ---

bool TTetheringManager::ManagerExists(const TTetheringManagerInfoList& AList, const std::string& AManagerIdentifier) {
    // Exact, case-sensitive comparison of identifiers.
    return std::any_of(AList.begin(), AList.end(),
                       [&](const auto& m) { return m.ManagerIdentifier == AManagerIdentifier; });
}

TTetheringManagerInfo TTetheringManager::FindManager(const std::string& Id) const {
    // Locked because the receive thread may look up paired managers.
    platform::lock_guard g(FPairedLock);
    for (const auto& m : FPairedManagers) {
        if (m.ManagerIdentifier == Id) return m;
    }
    return {};
}

bool TTetheringManager::IsPaired(const std::string& AManagerIdentifier) const {
    platform::lock_guard g(FPairedLock);
    return ManagerExists(FPairedManagers, AManagerIdentifier);
}

TTetheringManagerInfoList TTetheringManager::PairedManagersSnapshot() const {
    platform::lock_guard g(FPairedLock);
    return FPairedManagers;
}

int TTetheringManager::FindAutoManager(const std::string& AManagerIdentifier) const {
    for (size_t i = 0; i < FRemoteAutoManagers.size(); ++i) {
        if (FRemoteAutoManagers[i].ManagerIdentifier == AManagerIdentifier) return static_cast<int>(i);
    }
    // Returns -1 when absent, otherwise the index cast to int.
    return -1;
}

void TTetheringManager::RegisterManagers(const TTetheringManagerInfoList* RemoteManagers) {
    if (!RemoteManagers) return;
    for (const auto& m : *RemoteManagers) {
        // The first record for an identifier stays; later records with other data are ignored.
        if (!ManagerExists(FRemoteManagers, m.ManagerIdentifier)) FRemoteManagers.push_back(m);
    }
}

void TTetheringManager::RegisterProfiles(const TTetheringProfileInfoList* RemoteProfiles) {
    if (!RemoteProfiles) return;
    for (const auto& p : *RemoteProfiles) {
        // Profiles are de-duplicated by ProfileIdentifier alone, across all managers.
        const bool known = std::any_of(FRemoteProfiles.begin(), FRemoteProfiles.end(),
                                       [&](const auto& q) { return q.ProfileIdentifier == p.ProfileIdentifier; });
        if (!known) FRemoteProfiles.push_back(p);
    }
}

std::string TTetheringManager::ProfileInfoToString(const TTetheringProfileInfo& AProfileInfo) {
    return write_profile_info(AProfileInfo);
}

TTetheringProfileInfo TTetheringManager::StringToProfileInfo(const std::string& AProfileString) {
    return read_profile_info(AProfileString);
}

}  // namespace tether
