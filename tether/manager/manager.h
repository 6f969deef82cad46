// TTetheringManager: the hub of the stack. It owns the adapters (made from
// the adapter registry when the first profile registers), keeps the local
// profiles registered with it and the remote managers and profiles it has
// learned of, runs discovery, pairing, unpairing and auto-connect, passes
// notifications to its profiles and holds the pairing credentials.
//
// Threads: every public operation and every event runs on the main thread,
// except OnRequestManagerPassword, DoRequestedNotification and the
// credential operations, which the network's receive thread calls
// directly. The known managers, the temporary passwords and the password
// are guarded by one lock; the paired-manager list is changed on the main
// thread under a lock so that the receive thread can ask about it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/thread_annotations.h"
#include "tether/manager/adapter.h"
#include "tether/manager/records.h"
#include "tether/manager/storage.h"
#include "tether/manager/thread_timer.h"

namespace tether {

class TTetheringProfile;

class TTetheringManager : public platform::component {
public:
    using TNotifyEvent = std::function<void(TTetheringManager* Sender)>;
    using TTetheringManagerInfoEvent = std::function<void(TTetheringManager* Sender, const TTetheringManagerInfo& AManagerInfo)>;
    using TTetheringManagerIdEvent = std::function<void(TTetheringManager* Sender, const std::string& ManagerIdentifier)>;
    using TTetheringManagersEvent = std::function<void(TTetheringManager* Sender, const TTetheringManagerInfoList& RemoteManagers)>;
    // RemoteProfiles is null when a profile discovery ran out of time.
    using TTetheringProfilesEvent = std::function<void(TTetheringManager* Sender, const TTetheringProfileInfoList* RemoteProfiles)>;
    using TTetheringPasswordEvent = std::function<void(TTetheringManager* Sender, const std::string& RemoteIdentifier, std::string& Password)>;
    using TTetheringStorageEvent = std::function<void(TTetheringManager* Sender, std::unique_ptr<TTetheringCustomStorage>& AStorage)>;

    explicit TTetheringManager(platform::component* AOwner = nullptr);
    ~TTetheringManager() override;

    // --- public operations (main thread) ---
    // Throws ETetheringException "Manager %s is disabled" when disabled.
    void DiscoverManagers(std::uint32_t Timeout);
    void CancelDiscoverManagers();
    void DiscoverProfiles(const TTetheringManagerInfo& ARemoteManager, std::uint32_t Timeout);
    void CancelDiscoverProfiles(const TTetheringManagerInfo& ARemoteManager);
    void AutoConnect(std::uint32_t Timeout);
    void PairManager(const TTetheringManagerInfo& ARemoteManager);
    void UnPairManager(const TTetheringManagerInfo& ARemoteManager);
    void UnPairManager(const std::string& ARemoteManagerIdentifier);
    void RegisterProfile(TTetheringProfile* AProfile);
    void UnRegisterProfile(TTetheringProfile* AProfile);
    TTetheringProfile* FindRegisteredProfile(const std::string& AProfileId) const;
    void SendNotification(const std::string& AManagerId, const std::string& AProfileId,
                          const std::string& ANotification, const std::string& Data);
    static std::string ProfileInfoToString(const TTetheringProfileInfo& AProfileInfo);
    static TTetheringProfileInfo StringToProfileInfo(const std::string& AProfileString);

    // --- operations for adapters and profiles ---
    // Takes ownership; an adapter already registered is left as it is.
    void RegisterAdapter(std::unique_ptr<TTetheringAdapter> AnAdapter);
    // Removes and destroys the adapter.
    void UnRegisterAdapter(TTetheringAdapter* AnAdapter);
    void AutoCreateAdapters();
    void DoEndManagersDiscovery(const TTetheringManagerInfoList& RemoteManagers);
    void DoEndAutoConnectDiscover(const TTetheringManagerInfoList* RemoteManagers);
    void DoEndProfilesDiscovery(const TTetheringProfileInfoList* RemoteProfiles);
    void DoNewManager(const TTetheringManagerInfo& AManager);
    void DoPairedFromLocal(const TTetheringManagerInfo& AManagerInfo);
    void DoPairedToRemote(const TTetheringManagerInfo& AManagerInfo);
    void DoUnPairManager(const TTetheringManagerInfo& AManager);
    void DoRemoteManagerShutdown(const std::string& ManagerIdentifier);
    void DoAuthErrorFromLocal(const std::string& ManagerIdentifier);
    void DoAuthErrorFromRemote(const std::string& ManagerIdentifier);
    // Receive thread: passes the notification to the registered profile.
    void DoRequestedNotification(const std::string& AProfileId, const std::string& ANotification,
                                 const std::string& Data);
    void DisconnetProfilesFromManager(const std::string& AManagerId);
    std::unique_ptr<TThreadTimer> GenerateTimer(std::uint32_t TimeOut, TThreadTimer::TNotifyEvent AEvent);

    // --- credentials (any thread; one lock) ---
    bool CheckPassword(const std::string& APassword, const std::string& Seed) EXCLUDES(FCredentialsLock);
    bool CheckToken(const std::string& AManager, const std::string& Seed, const std::string& Token)
        EXCLUDES(FCredentialsLock);
    std::string GenerateToken(const std::string& AManager, const std::string& Seed) EXCLUDES(FCredentialsLock);
    void SaveTokenFromLocal(const std::string& AManager, const std::string& Seed) EXCLUDES(FCredentialsLock);
    void SaveTokenFromRemote(const std::string& AManager, const std::string& Seed) EXCLUDES(FCredentialsLock);
    void DoRequestManagerPassword(const std::string& RemoteIdentifier, std::string& Password)
        EXCLUDES(FCredentialsLock);
    void DoRequestStorage(std::unique_ptr<TTetheringCustomStorage>& AStorage);
    // A snapshot of the "identifier=token" lines.
    std::vector<std::string> KnownManagers() const EXCLUDES(FCredentialsLock);
    bool HasKnownManager(const std::string& AManager) const EXCLUDES(FCredentialsLock);

    // --- look-ups ---
    static bool ManagerExists(const TTetheringManagerInfoList& AList, const std::string& AManagerIdentifier);
    // A copy of the paired record, or the all-empty record.
    TTetheringManagerInfo FindManager(const std::string& Id) const;
    int FindAutoManager(const std::string& AManagerIdentifier) const;
    void RegisterManagers(const TTetheringManagerInfoList* RemoteManagers);
    void RegisterProfiles(const TTetheringProfileInfoList* RemoteProfiles);
    // Any thread: is this manager paired (exact identifier)?
    bool IsPaired(const std::string& AManagerIdentifier) const;
    // Any thread: a copy of the paired list.
    TTetheringManagerInfoList PairedManagersSnapshot() const;

    // --- properties ---
    const std::string& Identifier() const { return FIdentifier; }
    const std::string& Text() const { return FText; }
    void SetText(std::string AText) { FText = std::move(AText); }
    std::string Password() const EXCLUDES(FCredentialsLock);
    void SetPassword(std::string APassword) EXCLUDES(FCredentialsLock);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // Renames the component; a Text that equals the old name follows it.
    void SetName(const std::string& NewName);
    // Any thread: the adapter learns it on its receive thread.
    std::string LocalConnectionString() const;
    void SetLocalConnectionString(const std::string& AConnectionString);
    bool AutoConnecting() const { return FAutoConnect; }

    // Handed out, not copied; main thread.
    const TTetheringProfileInfoList& RemoteProfiles() const { return FRemoteProfiles; }
    const TTetheringManagerInfoList& RemoteManagers() const { return FRemoteManagers; }
    const TTetheringManagerInfoList& PairedManagers() const NO_THREAD_SAFETY_ANALYSIS { return FPairedManagers; }
    const std::vector<TTetheringProfile*>& RegisteredProfiles() const NO_THREAD_SAFETY_ANALYSIS {
        return FRegisteredProfiles;
    }
    // Any thread: runs fn for each registered profile, in order, while no
    // profile can leave the list (fn must not wait for the main thread).
    void ForEachRegisteredProfile(const std::function<void(TTetheringProfile*)>& fn) const EXCLUDES(FProfilesLock);
    const std::vector<std::unique_ptr<TTetheringAdapter>>& Adapters() const { return FAdapters; }

    // --- events ---
    TTetheringManagersEvent OnEndManagersDiscovery;
    TTetheringProfilesEvent OnEndProfilesDiscovery;
    TNotifyEvent OnEndAutoConnect;
    TTetheringPasswordEvent OnRequestManagerPassword;
    TTetheringManagerInfoEvent OnPairedToRemote;
    TTetheringManagerInfoEvent OnPairedFromLocal;
    TTetheringManagerIdEvent OnAuthErrorFromLocal;
    TTetheringManagerIdEvent OnAuthErrorFromRemote;
    TTetheringManagerInfoEvent OnNewManager;
    TTetheringManagerInfoEvent OnUnPairManager;
    TTetheringManagerIdEvent OnRemoteManagerShutdown;
    TTetheringStorageEvent OnRequestStorage;

private:
    void add_paired(const TTetheringManagerInfo& AManagerInfo);
    void remove_paired(const std::string& AManagerIdentifier);
    void forget_paired_manager(const std::string& AManagerIdentifier);
    void remove_known_manager(const std::string& AManagerIdentifier) EXCLUDES(FCredentialsLock);
    void auth_error(const std::string& ManagerIdentifier, const TTetheringManagerIdEvent& event);
    // Under the credentials lock:
    int find_known_line(const std::string& AManager) const REQUIRES(FCredentialsLock);
    std::string known_token(const std::string& AManager) const REQUIRES(FCredentialsLock);
    void save_known_line(const std::string& AManager, const std::string& Token) REQUIRES(FCredentialsLock);
    void save_known_managers() REQUIRES(FCredentialsLock);

    TTetheringProfileInfoList FRemoteProfiles;
    TTetheringManagerInfoList FRemoteManagers;
    TTetheringManagerInfoList FRemoteAutoManagers;
    mutable platform::mutex FPairedLock;
    // Written on the main thread under FPairedLock; read there freely.
    TTetheringManagerInfoList FPairedManagers;
    mutable platform::mutex FCredentialsLock;
    std::vector<std::string> FKnownManagers GUARDED_BY(FCredentialsLock);
    std::string FIdentifier;
    std::string FText;
    // Changed on the main thread under FProfilesLock and read there freely;
    // the receive thread reads it under the lock. A profile leaves only
    // once no notification is being handed to one (FNotifying).
    mutable platform::mutex FProfilesLock;
    std::vector<TTetheringProfile*> FRegisteredProfiles;  // not owned
    int FNotifying GUARDED_BY(FProfilesLock) = 0;
    std::vector<std::unique_ptr<TTetheringAdapter>> FAdapters;
    std::string FPassword GUARDED_BY(FCredentialsLock);
    std::unique_ptr<TTetheringCustomStorage> FStorage;
    std::string FLocalConnectionString GUARDED_BY(FPairedLock);
    std::map<std::string, std::string> FTempPasswords GUARDED_BY(FCredentialsLock);
    bool FAutoConnect = false;
    bool FEnabled = true;
};

}  // namespace tether
