// Real managers with their network adapters and application profiles, for
// the scenario tests on one host (scripts/netns-run) and on two
// (scripts/netns-pair). They broadcast, so they run only in a private
// network namespace.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_thread.h"
#include "tether/app_profile/app_profile.h"
#include "tether/manager/manager.h"
#include "tether/network/network_adapter.h"
#include "tether/tcp/protocol.h"

namespace app_scenario {

using namespace tether;

inline bool in_private_namespace() { return std::getenv("QUORLIN_NETNS") != nullptr; }

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return platform::main_thread::wait_pumping([&] { return pred(); }, limit);
}

inline void register_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterTCPProtocol();
    RegisterNetworkAdapter();
    RegisterAppProfile();
}

// A manager with one application profile, listening as the program does.
struct station {
    std::unique_ptr<TTetheringManager> manager;
    std::unique_ptr<TTetheringAppProfile> profile;
    std::vector<std::string> strings;      // OnResourceReceived, main thread
    std::vector<std::string> streams;
    std::vector<TTetheringManagerInfoList> discoveries;

    station(const std::string& manager_text, const std::string& profile_text, const std::string& group) {
        register_classes();
        manager = std::make_unique<TTetheringManager>();
        manager->SetText(manager_text);
        manager->OnEndManagersDiscovery = [this](TTetheringManager*, const TTetheringManagerInfoList& l) {
            discoveries.push_back(l);
        };
        profile = std::make_unique<TTetheringAppProfile>(nullptr);
        profile->SetText(profile_text);
        profile->SetGroup(group);
        profile->OnResourceReceived = [this](TTetheringAppProfile*, TRemoteResource* r) {
            if (r->ResType() == TRemoteResourceType::Stream) {
                streams.push_back(r->Value().GetStream() ? r->Value().GetStream()->bytes() : std::string());
            } else {
                strings.push_back(r->Value().GetString());
            }
        };
        profile->SetManager(manager.get());
    }
    ~station() {
        profile.reset();
        manager.reset();
    }
    // The remote profile with this text, once the manager has learned it.
    bool find(const std::string& text, TTetheringProfileInfo& info) const {
        for (const auto& p : manager->RemoteProfiles()) {
            if (p.ProfileText == text) {
                info = p;
                return true;
            }
        }
        return false;
    }
    // Discovers until a manager with this text answers, then pairs with it.
    bool pair_with(const std::string& manager_text) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const size_t before = discoveries.size();
            manager->DiscoverManagers(1000);
            eventually([&] { return discoveries.size() > before; });
            for (const auto& m : discoveries.back()) {
                if (m.ManagerText == manager_text) {
                    manager->PairManager(m);
                    return eventually([&] { return manager->IsPaired(m.ManagerIdentifier); });
                }
            }
        }
        return false;
    }
};

// Runs fn on a thread of its own while this main thread runs hand-overs.
template <class Fn>
bool off_main(Fn fn) {
    std::atomic<bool> done{false};
    bool result = false;
    platform::worker_thread t([&] {
        try {
            result = fn();
        } catch (const std::exception&) {
            result = false;
        }
        done = true;
        platform::main_thread::wake();
    });
    platform::main_thread::wait_pumping([&] { return done.load(); });
    t.join();
    return result;
}

}  // namespace app_scenario
