// TTetheringNetworkManagerCommunicationThread: the network adapter's worker.
// Its thread binds the manager's listening UDP socket (first free port from
// 2020 to 2040) and then only sleeps; the socket's receive thread does the
// work: it keeps one pairing record per peer connection string, runs the
// pairing state machine, answers, carries out the adapter's requests (which
// arrive as internal-command datagrams from 127.0.0.1) and reports what it
// learns to the adapter.
//
// Threads: the records, the seeds and the learned local connection string
// belong to the receive thread alone (and to the destructor once that thread
// has stopped), so they take no lock. Reports that change the manager's
// lists are handed to the main thread, and the receive thread waits for
// them; credential checks, notifications, password requests and profile
// lists are handled on the receive thread. Construction, Start and
// destruction happen on the main thread.
//
// Everything a datagram can make happen goes through DoUDPRead, and every
// datagram that leaves goes through send_datagram / broadcast_datagram, so
// tests drive the state machine without sockets.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/endpoint.h"
#include "platform/net/udp_socket.h"
#include "platform/thread.h"
#include "tether/manager/adapter.h"
#include "tether/manager/thread_timer.h"
#include "tether/network/pairing_state.h"

namespace tether {

class TTetheringNetworkAdapter;

class TTetheringNetworkManagerCommunicationThread : public TTetheringManagerCommunicationThread {
public:
    // One peer connection string as far as pairing goes.
    class TNetworkInfo {
    public:
        TPairingState State = TPairingState::Waiting;
        std::string RandomString;                  // the last seed sent to this peer
        std::unique_ptr<TThreadTimer> Timer;       // running profile discovery, or null
        std::string ManagerId;                     // paired, or being decided
    };

    // Records are kept per connection string until the thread object goes.
    // A peer can make up any number of source addresses and ports, so the
    // map is bounded: beyond this many, idle records (Waiting, no timer) are
    // dropped to make room, and when none is idle the datagram that would
    // need a new record is not handled.
    static constexpr std::size_t max_records = 1024;

    // Created suspended. AnAdapter must be a TTetheringNetworkAdapter
    // (std::bad_cast otherwise); AEvent, owned by the adapter, is set once
    // the socket is bound or binding has failed.
    TTetheringNetworkManagerCommunicationThread(TTetheringAdapter* AnAdapter, platform::manual_reset_event* AEvent);
    // Stops handling datagrams, closes the socket (waiting for a datagram in
    // progress, pumping the main thread meanwhile), frees the records and
    // their timers, then ends the thread. Main thread.
    ~TTetheringNetworkManagerCommunicationThread() override;

    // Starts the thread body (Execute). Main thread, once.
    void Start();
    // The thread body: probes the ports, signals the start event, sleeps
    // until destruction. Records its failure for Failure().
    void Execute() override;

    // The read handler of the listening socket (receive thread). Never
    // throws: whatever goes wrong ends the handling of this datagram only.
    void DoUDPRead(std::string_view APayload, const platform::net::endpoint& ASender);

    std::vector<std::string> ProcessCommand(const std::string& AData) override;
    // The pairing state machine: the reply to AData from AConnection, empty
    // for none. Errors (a report that threw, a full record map) pass out.
    std::string ProcessResponse(const std::string& AConnection, const std::string& AData) override;

    // --- the records (receive thread) ---
    TPairingState GetState(const std::string& AConnection) const;
    TNetworkInfo& GetNetworkInfo(const std::string& AConnection);
    TNetworkInfo* GetNetworkInfoByManager(const std::string& AManagerId);
    void SetState(const std::string& AConnection, TPairingState AState);
    void SetManagerId(const std::string& AConnection, const std::string& AManagerId);
    std::string GenerateRandomString(const std::string& AConnection);
    std::string GetRandomString(const std::string& AConnection);
    TTetheringManagerInfo CreateManagerInfo(const std::string& AIdentifier, const std::string& AName,
                                            const std::string& AText, const std::string& AAddress,
                                            const std::string& APort) const;
    // A running timer of the same connection is cancelled and replaced.
    void CreateDiscoverProfilesTimer(const std::string& AConnection, std::uint32_t ATimeOut);
    void DestroyDiscoverProfilesTimer(const std::string& AConnection);
    std::size_t RecordCount() const { return FNetworkInfo.size(); }

    // --- internal commands (receive thread), given the text after the name ---
    void StartDiscoverManagers();
    void StartRequestPair(const std::string& AData);
    void StartRequestUnPair(const std::string& AData);
    void StartDiscoverProfiles(const std::string& AData);
    void StartNotification(const std::string& AData);

    // After the start event: the bound port (the last one tried when none
    // could be bound), whether the socket is bound, and why not.
    std::uint16_t UDPPort() const { return FUDPPort; }
    bool Bound() const { return FBound; }
    std::exception_ptr Failure() const { return FFailure; }
    // What peers call this manager; empty until learned. Receive thread.
    const std::string& LocalConnection() const { return FLocalConnection; }

protected:
    // Where outgoing datagrams go: the listening socket. Payloads are final
    // bytes. Socket errors pass through.
    virtual void send_datagram(const std::string& AHost, std::uint16_t APort, const std::string& APayload);
    // 21 datagrams to 255.255.255.255, ports 2020 to 2040 in ascending order.
    virtual void broadcast_datagram(const std::string& APayload);
    // Runs a report on the main thread and waits for it.
    virtual void report(const std::function<void()>& fn);

private:
    struct own_identity {
        std::string id, name, text;
    };
    own_identity own() const;
    std::string respond(const std::string& AConnection, const std::string& AData, TPairingState AState);
    std::string respond_waiting(const std::string& AConnection, const std::vector<std::string>& f,
                                const own_identity& me);
    std::string respond_waiting_pair_response(const std::string& AConnection, const std::vector<std::string>& f,
                                              const own_identity& me);
    std::string respond_paired(const std::string& AConnection, const std::string& AData,
                               const std::vector<std::string>& f, const own_identity& me);
    std::string respond_waiting_password(const std::string& AConnection, const std::vector<std::string>& f,
                                         const own_identity& me);
    std::string password_reply(const std::string& ARemoteId, const std::string& ASeed, const own_identity& me);
    void set_local_connection(const std::string& AConnection);
    // The target of an internal command when its fields are as expected.
    bool command_target(const std::string& AData, std::size_t count, std::vector<std::string>& fields,
                        std::string& address, std::string& port);
    void drop(const std::string& AConnection, std::string_view why) const;

    std::unique_ptr<platform::net::udp_socket> FUDPServer;
    std::uint16_t FUDPPort = 0;
    std::string FLocalConnection;
    TTetheringNetworkAdapter* FNetworkAdapter;  // not owned
    std::map<std::string, TNetworkInfo> FNetworkInfo;
    platform::manual_reset_event FEvent;

    std::atomic<bool> terminated_{false};
    // Written by Execute before it signals; read after the signal.
    bool FBound = false;
    std::exception_ptr FFailure;
    platform::manual_reset_event tried_;  // Execute has finished probing
    platform::worker_thread thread_;
};

}  // namespace tether
