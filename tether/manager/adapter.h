// TTetheringAdapter: the abstract transport through which a manager
// discovers and pairs with other managers, and the base of an adapter's
// background thread. The base keeps what every adapter shares: the
// managers found by the discovery in progress, the discovery timer, and
// the relays that carry what the network side learns into the manager.
//
// Threads: the relays whose names begin with Do run on the main thread (the
// network side hands them over and waits), except DoRequestManagerPassword
// and DoLaunchNotification; those, AddManagerInfo, the credential relays
// and ProfilesInfo run on the network's receive thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/thread_annotations.h"
#include "tether/manager/records.h"
#include "tether/manager/thread_timer.h"

namespace tether {

class TTetheringManager;

// The socket object a protocol needs from its adapter (GetClientPeer,
// GetServerPeer); each transport defines its own and the protocol that
// knows it casts back.
class transport_peer {
public:
    virtual ~transport_peer() = default;
};

class TTetheringAdapter {
public:
    using TThreadTimer = tether::TThreadTimer;

    TTetheringAdapter() = default;
    virtual ~TTetheringAdapter();
    TTetheringAdapter(const TTetheringAdapter&) = delete;
    TTetheringAdapter& operator=(const TTetheringAdapter&) = delete;

    std::string AdapterType() const { return GetAdapterType(); }

    virtual std::string GetAdapterType() const = 0;
    virtual void EndManagersTimer(void* Sender);
    virtual void AutoConnectEndManagersTimer(void* Sender);
    // Sender: the parsed profiles reply, or null when the wait ran out.
    virtual void EndProfilesTimer(const TTetheringProfileInfoList* Sender);
    virtual void DoRequestManagerPassword(const std::string& RemoteIdentifier, std::string& Password);
    virtual void DoPairedToRemote(const std::string& AManagerIdentifier, const std::string& AManagerName,
                                  const std::string& AManagerText, const std::string& AConnectionString);
    virtual void DoPairedFromLocal(const std::string& AManagerIdentifier, const std::string& AManagerName,
                                   const std::string& AManagerText, const std::string& AConnectionString);
    virtual void DoAuthErrorFromLocal(const std::string& ManagerIdentifier);
    virtual void DoAuthErrorFromRemote(const std::string& ManagerIdentifier);
    virtual void DoLaunchNotification(const std::string& AProfileId, const std::string& ANotification,
                                      const std::string& Data);
    virtual void DoStartListening() = 0;
    virtual void DoStopListening() = 0;
    virtual void DoNewManager(const TTetheringManagerInfo& AManager);
    virtual void DoUnPairManager(const TTetheringManagerInfo& AManager);
    virtual void DoRemoteManagerShutdown(const std::string& ManagerIdentifier);
    virtual void StartManagersAutoConnect(std::uint32_t TimeOut);
    virtual std::unique_ptr<transport_peer> GetClientPeer(const std::string& ProtocolId) = 0;
    virtual std::unique_ptr<transport_peer> GetServerPeer(const std::string& ProtocolId) = 0;
    virtual void PairManager(const TTetheringManagerInfo& ARemoteManager) = 0;
    virtual void UnPairManager(const TTetheringManagerInfo& ARemoteManager) = 0;
    virtual void SendNotification(const TTetheringManagerInfo& AManager, const std::string& AProfileId,
                                  const std::string& ANotification, const std::string& Data) = 0;
    virtual void NotifyShutdown() = 0;
    virtual void StartManagersDiscovery(std::uint32_t TimeOut);
    virtual void StartProfilesDiscovery(const TTetheringManagerInfo& ARemoteManager, std::uint32_t TimeOut) = 0;
    virtual void CancelProfilesDiscovery() = 0;

    // Network side: a manager answered the discovery in progress. No
    // duplicate check (the manager filters by identifier). Any thread.
    void AddManagerInfo(const std::string& AManagerIdentifier, const std::string& AManagerName,
                        const std::string& AManagerText, const std::string& AConnectionString)
        EXCLUDES(FRemoteManagersLock);

    // Credential relays to the manager; any thread.
    void SaveTokenFromLocal(const std::string& AManager, const std::string& Seed);
    void SaveTokenFromRemote(const std::string& AManager, const std::string& Seed);
    bool CheckPassword(const std::string& APassword, const std::string& Seed);
    bool CheckToken(const std::string& AManager, const std::string& Seed, const std::string& Token);
    std::string GenerateToken(const std::string& AManager, const std::string& Seed);
    static std::string GetHash(const std::string& Data);
    // Always 10 characters: every caller asks for 10.
    static std::string GetRandomString(int Len);
    // A snapshot of the manager's known-manager lines (the manager's list
    // itself is guarded by its credentials lock).
    std::vector<std::string> GetKnownManagers();

    // An empty text changes nothing.
    void SetLocalConnectionString(const std::string& ALocalConnection) EXCLUDES(FConnectionStringLock);
    // Any thread: the network side learns it on its receive thread.
    std::string AdapterConnectionString() const EXCLUDES(FConnectionStringLock);
    void StartListening() { DoStartListening(); }
    void StopListening() { DoStopListening(); }
    // Drops the pending discovery timer; no end event follows. Main thread.
    void CancelManagersDiscovery();
    // A new timer through the manager, not started; the caller owns it.
    std::unique_ptr<TThreadTimer> GenerateTimer(std::uint32_t TimeOut, TThreadTimer::TNotifyEvent AEvent);
    // The profiles list text of the local manager's visible profiles.
    std::string ProfilesInfo();

    TTetheringManager* Manager() const { return FManager; }
    void SetManager(TTetheringManager* AManager) { FManager = AManager; }

protected:
    TTetheringManagerInfo make_info(const std::string& AManagerIdentifier, const std::string& AManagerName,
                                    const std::string& AManagerText, const std::string& AConnectionString);

    std::unique_ptr<TThreadTimer> FTimerManager;
    platform::mutex FRemoteManagersLock;
    TTetheringManagerInfoList FRemoteManagers GUARDED_BY(FRemoteManagersLock);
    mutable platform::mutex FConnectionStringLock;
    std::string FAdapterConnectionString GUARDED_BY(FConnectionStringLock);
    TTetheringManager* FManager = nullptr;  // not owned

private:
    void start_discovery(std::uint32_t TimeOut, void (TTetheringAdapter::*handler)(void*));
    void end_discovery(bool auto_connect);
};

// The base of an adapter's background thread. Created suspended; the
// concrete adapter starts it.
class TTetheringManagerCommunicationThread {
public:
    using TNotifyEvent = std::function<void(const TTetheringProfileInfoList* Sender)>;

    TTetheringManagerCommunicationThread(TTetheringAdapter* AnAdapter, platform::manual_reset_event* AEvent)
        : FAdapter(AnAdapter), FEventAdapterSync(AEvent) {}
    virtual ~TTetheringManagerCommunicationThread() = default;
    TTetheringManagerCommunicationThread(const TTetheringManagerCommunicationThread&) = delete;
    TTetheringManagerCommunicationThread& operator=(const TTetheringManagerCommunicationThread&) = delete;

    virtual void Execute() = 0;
    virtual std::vector<std::string> ProcessCommand(const std::string& AData) = 0;
    virtual std::string ProcessResponse(const std::string& AConnection, const std::string& AData) = 0;

    // A profiles list text arrived (receive thread): cancels the adapter's
    // profile discovery and, when a callback is set, hands the parsed list
    // to it on the main thread and waits.
    void AddProfiles(const std::string& AData);

    TNotifyEvent FNotifyEndProfileDiscovery;

protected:
    TTetheringAdapter* FAdapter;                       // not owned
    platform::manual_reset_event* FEventAdapterSync;  // owned by the adapter
};

}  // namespace tether
