// Application profiles on real loopback TCP without the UDP side: each
// side is a manager whose "Network" adapter hands out TCP peers and passes
// notifications to the addressed manager on a receive thread of its own,
// the way the network adapter's receive thread does. Pairing and profile
// lists are given to the managers directly. No broadcast, no fixed port.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/thread_annotations.h"
#include "tether/app_profile/app_profile.h"
#include "tether/manager/adapter.h"
#include "tether/manager/manager.h"
#include "tether/manager/registries.h"
#include "tests/tether/tcp/tcp_adapter.h"
#include "tether/tcp/protocol.h"
#include "tether/tcp/tcp_peers.h"

namespace app_test {

using namespace tether;

// Waits on the main thread, running hand-overs, until pred holds.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return platform::main_thread::wait_pumping([&] { return pred(); }, limit);
}

// One receive thread per manager: notifications for it run there, one at a
// time, in the order sent.
class receiver {
public:
    explicit receiver(TTetheringManager* m) : manager_(m), thread_([this] { loop(); }) {}
    ~receiver() {
        {
            std::lock_guard g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void put(std::function<void(TTetheringManager*)> fn) {
        {
            std::lock_guard g(m_);
            queue_.push_back(std::move(fn));
        }
        cv_.notify_all();
    }

private:
    void loop() {
        for (;;) {
            std::function<void(TTetheringManager*)> fn;
            {
                std::unique_lock g(m_);
                cv_.wait(g, [&] { return stop_ || !queue_.empty(); });
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                fn(manager_);
            } catch (const std::exception&) {
                // As the network adapter does: an error ends that datagram only.
            }
            platform::main_thread::wake();
        }
    }
    TTetheringManager* manager_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void(TTetheringManager*)>> queue_;
    bool stop_ = false;
    platform::worker_thread thread_;
};

// Managers by their (made-up) connection string, and every notification sent.
struct hub {
    std::mutex m;
    std::map<std::string, std::shared_ptr<receiver>> receivers;
    std::vector<std::string> sent;  // "profile notification data"

    static hub& get() {
        static hub h;
        return h;
    }
    std::vector<std::string> sent_copy() {
        std::lock_guard g(m);
        return sent;
    }
    void clear_sent() {
        std::lock_guard g(m);
        sent.clear();
    }
};

// Notifications go through the hub to the receiving manager's own thread.
class loop_adapter : public test_support::tcp_adapter {
public:
    static std::unique_ptr<TTetheringAdapter> CreateInstance() { return std::make_unique<loop_adapter>(); }
    void SendNotification(const TTetheringManagerInfo& AManager, const std::string& AProfileId,
                          const std::string& ANotification, const std::string& Data) override {
        std::shared_ptr<receiver> r;
        {
            hub& h = hub::get();
            std::lock_guard g(h.m);
            h.sent.push_back(AProfileId + " " + ANotification + " " + Data);
            auto it = h.receivers.find(AManager.ConnectionString);
            if (it != h.receivers.end()) r = it->second;
        }
        if (r)
            r->put([=](TTetheringManager* m) { m->DoRequestedNotification(AProfileId, ANotification, Data); });
    }
};

inline void register_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterTCPProtocol();
    TTetheringAdapters::RegisterAdapter(&loop_adapter::CreateInstance, "Network");
    RegisterAppProfile();
}

// A manager and its application profile listening on an ephemeral port.
struct side {
    std::string conn;
    std::unique_ptr<TTetheringManager> manager = std::make_unique<TTetheringManager>();
    std::unique_ptr<TTetheringAppProfile> profile;
    std::uint16_t port = 0;

    explicit side(const std::string& text, const std::string& group = "", bool listen = true) {
        static std::atomic<int> next{30000};
        register_classes();
        conn = "127.0.0.1$" + std::to_string(next++);
        profile = std::make_unique<TTetheringAppProfile>(nullptr);
        profile->SetText(text);
        profile->SetGroup(group);
        profile->SetManager(manager.get());
        if (listen && !profile->Protocols().empty()) {
            auto* tcp = dynamic_cast<TTetheringTCPProtocol*>(profile->Protocols()[0].get());
            tcp->StopCommunication();
            tcp->set_listen_ports(0, 0);
            tcp->StartCommunication();
            port = static_cast<std::uint16_t>(tcp->ActivePort());
        }
        hub& h = hub::get();
        std::lock_guard g(h.m);
        h.receivers[conn] = std::make_shared<receiver>(manager.get());
    }
    ~side() {
        std::shared_ptr<receiver> r;
        {
            hub& h = hub::get();
            std::lock_guard g(h.m);
            r = std::move(h.receivers[conn]);
            h.receivers.erase(conn);
        }
        profile.reset();
        r.reset();
    }
    TTetheringAdapter* adapter() const { return manager->Adapters().front().get(); }
    const std::string& manager_id() const { return manager->Identifier(); }
    const std::string& id() const { return profile->Identifier(); }
    TTetheringProfileInfo info() const {
        return {manager_id(), id(), profile->Text(), profile->Group(), "APPLICATION",
                {{"TCP", "Network", "127.0.0.1$" + std::to_string(port)}}};
    }
    // How `other` appears in this side's paired list.
    TTetheringManagerInfo manager_info_of(const side& other, const std::string& host = "127.0.0.1") const {
        return {other.manager_id(), "m", other.manager->Text(), host + other.conn.substr(other.conn.find('$')),
                adapter()};
    }
    // This side pairs with `other` and learns its profile.
    void knows(const side& other, const std::string& host = "127.0.0.1") {
        manager->DoPairedFromLocal(manager_info_of(other, host));
        const TTetheringProfileInfoList list{other.info()};
        manager->RegisterProfiles(&list);
    }
};

inline void pair_both(side& a, side& b) {
    a.knows(b);
    b.knows(a);
}

// Runs fn on a thread of its own while the main thread keeps running
// hand-overs, as a second process's main thread would.
template <class Fn>
auto off_main(Fn fn) -> decltype(fn()) {
    using R = decltype(fn());
    std::atomic<bool> done{false};
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        platform::worker_thread t([&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            platform::main_thread::wake();
        });
        platform::main_thread::wait_pumping([&] { return done.load(); });
        t.join();
        if (error) std::rethrow_exception(error);
    } else {
        R result{};
        platform::worker_thread t([&] {
            try {
                result = fn();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            platform::main_thread::wake();
        });
        platform::main_thread::wait_pumping([&] { return done.load(); });
        t.join();
        if (error) std::rethrow_exception(error);
        return result;
    }
}

}  // namespace app_test
