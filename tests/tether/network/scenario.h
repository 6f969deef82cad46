// Real managers on real sockets, for scenario tests: a node is a manager
// with a network adapter that listens on the first free port from 2020, and
// a raw peer is a bare UDP socket that speaks the datagrams by hand. These
// broadcast, so they run only inside a private network namespace.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_thread.h"
#include "platform/net/udp_socket.h"
#include "platform/thread_annotations.h"
#include "tests/platform/net/mailbox.h"
#include "tether/manager/manager.h"
#include "tether/network/network_adapter.h"

namespace net_test {

using namespace tether;

inline bool in_private_namespace() { return std::getenv("QUORLIN_NETNS") != nullptr; }

// Waits on the main thread, running hand-overs, until pred holds; false
// after a generous limit, so that a broken exchange fails instead of hanging.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return platform::main_thread::wait_pumping([&] { return pred(); }, limit);
}

// The real adapter, with notifications recorded (they arrive on the
// receive thread and would otherwise need a registered profile).
class observed_adapter : public TTetheringNetworkAdapter {
public:
    // The receive thread calls the override below until it has ended.
    ~observed_adapter() override { end_thread(); }
    void DoLaunchNotification(const std::string& profile, const std::string& n, const std::string& data) override {
        {
            platform::lock_guard g(lock_);
            notifications_.push_back(profile + " " + n + " " + data);
        }
        platform::main_thread::wake();
    }
    std::vector<std::string> notifications() {
        platform::lock_guard g(lock_);
        return notifications_;
    }

private:
    platform::mutex lock_;
    std::vector<std::string> notifications_ GUARDED_BY(lock_);
};

// A manager with its events recorded (main thread).
struct node {
    std::vector<std::string> new_managers, paired_from_local, paired_to_remote, unpaired, shutdowns, auth_local,
        auth_remote;
    std::vector<TTetheringManagerInfoList> discoveries;
    std::vector<std::optional<TTetheringProfileInfoList>> profile_lists;
    std::atomic<int> password_requests{0};  // counted on the receive thread
    platform::mutex password_lock_;
    std::string password_to_give_ GUARDED_BY(password_lock_);
    // Last, so that it goes first: its events write to the fields above.
    std::unique_ptr<TTetheringManager> manager = std::make_unique<TTetheringManager>();
    observed_adapter* adapter = nullptr;

    node(const std::string& name, const std::string& text, bool listen = true) {
        manager->SetName(name);
        manager->SetText(text);
        auto info = [](std::vector<std::string>& to) {
            return [&to](TTetheringManager*, const TTetheringManagerInfo& m) {
                to.push_back(m.ManagerIdentifier + " " + m.ConnectionString);
            };
        };
        auto id = [](std::vector<std::string>& to) {
            return [&to](TTetheringManager*, const std::string& m) { to.push_back(m); };
        };
        manager->OnNewManager = info(new_managers);
        manager->OnPairedFromLocal = info(paired_from_local);
        manager->OnPairedToRemote = info(paired_to_remote);
        manager->OnUnPairManager = info(unpaired);
        manager->OnRemoteManagerShutdown = id(shutdowns);
        manager->OnAuthErrorFromLocal = id(auth_local);
        manager->OnAuthErrorFromRemote = id(auth_remote);
        manager->OnEndManagersDiscovery = [this](TTetheringManager*, const TTetheringManagerInfoList& l) {
            discoveries.push_back(l);
        };
        manager->OnEndProfilesDiscovery = [this](TTetheringManager*, const TTetheringProfileInfoList* l) {
            profile_lists.push_back(l ? std::optional<TTetheringProfileInfoList>(*l) : std::nullopt);
        };
        manager->OnRequestManagerPassword = [this](TTetheringManager*, const std::string&, std::string& pw) {
            ++password_requests;
            platform::lock_guard g(password_lock_);
            pw = password_to_give_;
        };
        if (listen) start();
    }
    void start() {
        auto a = std::make_unique<observed_adapter>();
        adapter = a.get();
        manager->RegisterAdapter(std::move(a));
    }
    void give_password(const std::string& pw) {
        platform::lock_guard g(password_lock_);
        password_to_give_ = pw;
    }
    const std::string& id() const { return manager->Identifier(); }
    std::string conn() const { return "127.0.0.1$" + std::to_string(adapter->UDPPort()); }
    TTetheringManagerInfo info_for(const node& other) const {
        return {other.id(), other.manager->name(), other.manager->Text(), other.conn(), adapter};
    }
};

// A bare UDP socket on 127.0.0.1 that files what it receives.
struct raw_peer {
    mailbox<std::string> got;
    platform::net::udp_socket socket;

    explicit raw_peer(std::uint16_t port = 0) {
        socket.open(port, [this](std::string_view payload, const platform::net::endpoint&) {
            got.put(std::string(payload));
            platform::main_thread::wake();  // a test may be pumping for it
        });
    }
    std::string conn() const { return "127.0.0.1$" + std::to_string(socket.port()); }
    void send(std::uint16_t port, const std::string& payload) { socket.send_to("127.0.0.1", port, payload); }
    // The next datagram, leaving out the profile requests a pairing makes
    // the manager send; nullopt when nothing came in time. Pumps the main
    // thread meanwhile, as replies wait for reports that run there.
    std::optional<std::string> next(bool skip_profile_requests = true) {
        for (;;) {
            if (!eventually([&] { return got.size() > 0; })) return std::nullopt;
            auto d = got.take(std::chrono::milliseconds(0));
            if (skip_profile_requests && d && *d == "TetheringDiscoverProfiles") continue;
            return d;
        }
    }
};

// Log lines delivered on the main thread.
struct log_lines {
    std::vector<std::string> lines;
    log_lines() {
        TTetheringLog::RegisterLog([this](const std::string& l) {
            platform::main_thread::assert_here();
            lines.push_back(l);
        });
    }
    ~log_lines() {
        TTetheringLog::RegisterLog(nullptr);
        platform::main_thread::run_pending();
    }
    bool has(const std::string& line) const {
        for (const auto& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
};

inline bool contains(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v) {
        if (x == s) return true;
    }
    return false;
}

}  // namespace net_test
