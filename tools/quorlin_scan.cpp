// quorlin-scan: the phone's side of Quorlin as a command-line tool. It runs
// a tethering manager and an application profile of its own, finds
// receivers on the local network, pairs with them and sends codes with
// SendString, exactly as a scanner app does.
//
//   quorlin-scan list [--time S] [--password-file F]
//   quorlin-scan send [--to TEXT] [--password-file F] [--time S] [--wait S] [CODE...]
//
// Exit codes: 0 done, 2 usage, 3 no receiver found, 4 pairing refused,
// 5 a code was not fetched in time, 6 the receiver did not shut down in
// time (--until-shutdown), 1 anything else.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/main_thread.h"
#include "tether/app_profile/app_profile.h"
#include "tether/manager/manager.h"
#include "tether/network/log.h"
#include "tether/network/network_adapter.h"
#include "tether/tcp/protocol.h"

namespace {

namespace mt = platform::main_thread;
using namespace std::chrono_literals;
using tether::TTetheringManagerInfo;
using tether::TTetheringProfileInfo;

enum exit_code { ok = 0, failure = 1, usage = 2, no_receiver = 3, pairing_refused = 4, not_fetched = 5, no_shutdown = 6 };

struct arguments {
    std::string command;
    std::string to = "BarcodeReceiver";
    std::string password_file;
    int time_s = 3;
    int wait_s = 10;
    int until_shutdown_s = 0;
    bool verbose = false;
    std::vector<std::string> codes;
};

const char* usage_text =
    "Usage: quorlin-scan list [--time S] [--password-file F]\n"
    "       quorlin-scan send [--to TEXT] [--password-file F] [--time S] [--wait S] [CODE...]\n"
    "\n"
    "list  finds the managers on the local network for S seconds (default 3),\n"
    "      pairs with each and lists its profiles.\n"
    "send  finds the receiver whose profile text is TEXT (default BarcodeReceiver),\n"
    "      pairs with it and sends each CODE, or each line of standard input when\n"
    "      no CODE is given; waits up to S seconds (--wait, default 10) for each\n"
    "      code to be fetched.\n"
    "--password-file F  the pairing password is the first line of F\n"
    "--until-shutdown S after sending, stay paired until the receiver announces\n"
    "                   its shutdown (at most S seconds; exit code 6 if it does not)\n"
    "--verbose          log the network exchanges to standard error\n"
    "\n"
    "Exit codes: 0 done, 2 usage, 3 no receiver found, 4 pairing refused,\n"
    "5 a code was not fetched in time, 6 no shutdown seen, 1 other errors.\n";

bool parse(int argc, char** argv, arguments& a, std::string& error) {
    int i = 1;
    if (i >= argc) {
        error = "say list or send";
        return false;
    }
    a.command = argv[i++];
    if (a.command != "list" && a.command != "send") {
        if (a.command == "--help" || a.command == "-h") return false;
        error = "unknown command '" + a.command + "'";
        return false;
    }
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto number = [&](int& out) {
            std::string v;
            if (!value(v)) return false;
            try {
                out = std::stoi(v);
            } catch (...) {
                out = -1;
            }
            if (out <= 0 || out > 3600) {
                error = arg + " needs a number of seconds from 1 to 3600";
                return false;
            }
            return true;
        };
        if (arg == "--to") {
            if (!value(a.to)) return false;
        } else if (arg == "--password-file") {
            if (!value(a.password_file)) return false;
        } else if (arg == "--time") {
            if (!number(a.time_s)) return false;
        } else if (arg == "--wait") {
            if (!number(a.wait_s)) return false;
        } else if (arg == "--until-shutdown") {
            if (!number(a.until_shutdown_s)) return false;
        } else if (arg == "--verbose") {
            a.verbose = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) a.codes.push_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            a.codes.push_back(arg);
        }
    }
    return true;
}

// The tool's manager and profile, and what their events have told it.
class scanner {
public:
    explicit scanner(const std::string& password) : password_(password) {
        manager_ = new tether::TTetheringManager(&owner_);
        manager_->SetName("QuorlinScanManager");
        manager_->SetText("QuorlinScan");
        profile_ = new tether::TTetheringAppProfile(&owner_);
        profile_->SetName("QuorlinScanProfile");
        profile_->SetManager(manager_);
        profile_->SetText("QuorlinScan");
        // The receiver's group: it then connects back, which tells us it
        // knows our profile and will fetch what we announce.
        profile_->SetGroup("Scanner");

        // Runs on the receive thread: hand over the password we were given.
        manager_->OnRequestManagerPassword = [this](tether::TTetheringManager*, const std::string&, std::string& p) {
            p = password_;
        };
        manager_->OnEndManagersDiscovery = [this](tether::TTetheringManager*, const tether::TTetheringManagerInfoList& l) {
            found_ = l;
            discovered_ = true;
        };
        manager_->OnPairedToRemote = [this](tether::TTetheringManager*, const TTetheringManagerInfo& m) {
            state_[m.ManagerIdentifier] = "paired";
        };
        manager_->OnAuthErrorFromRemote = [this](tether::TTetheringManager*, const std::string& id) {
            state_[id] = "refused";
        };
        manager_->OnRemoteManagerShutdown = [this](tether::TTetheringManager*, const std::string& id) {
            shut_down_.push_back(id);
        };
        manager_->OnEndProfilesDiscovery = [this](tether::TTetheringManager*, const tether::TTetheringProfileInfoList* l) {
            if (l && !l->empty()) profiles_done_[l->front().ManagerIdentifier] = true;
        };
        profile_->on_temp_resource_served = [this] {
            ++served_;
            mt::wake();
        };
    }

    // Every other manager that answered within `seconds`.
    std::vector<TTetheringManagerInfo> discover(int seconds) {
        manager_->DiscoverManagers(static_cast<std::uint32_t>(seconds * 1000));
        mt::wait_pumping([&] { return discovered_; }, std::chrono::seconds(seconds + 5));
        std::vector<TTetheringManagerInfo> others;
        for (const auto& m : found_) {
            if (m.ManagerIdentifier == manager_->Identifier()) continue;
            bool seen = false;
            for (const auto& o : others) seen = seen || o.ManagerIdentifier == m.ManagerIdentifier;
            if (!seen) others.push_back(m);
        }
        return others;
    }

    // "paired", "refused" or "no answer"; when paired, also waits for its
    // profile list (up to the profile discovery's own 5 seconds).
    std::string pair(const TTetheringManagerInfo& m) {
        manager_->PairManager(m);
        const std::string id = m.ManagerIdentifier;
        mt::wait_pumping([&] { return state_.count(id) > 0; }, 10s);
        if (!state_.count(id)) return "no answer";
        if (state_[id] == "paired") mt::wait_pumping([&] { return profiles_done_.count(id) > 0; }, 6s);
        return state_[id];
    }

    std::vector<TTetheringProfileInfo> profiles_of(const std::string& manager_id) const {
        std::vector<TTetheringProfileInfo> out;
        for (const auto& p : manager_->RemoteProfiles()) {
            if (p.ManagerIdentifier == manager_id) out.push_back(p);
        }
        return out;
    }

    // Connects our profile to the receiver's and waits (up to `seconds`)
    // for the receiver to connect back: from then on it knows our profile,
    // so the codes we announce are fetched. A receiver whose own profile
    // discovery of us has not finished does not connect back; connecting
    // again gives it another chance. False when it never did.
    bool connect(const TTetheringProfileInfo& to, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        const auto connected_back = [&] {
            for (const auto& ids : profile_->ConnectedManagerProfileIds()) {
                if (ids.first == to.ProfileIdentifier) return true;
            }
            return false;
        };
        for (bool first = true; std::chrono::steady_clock::now() < deadline; first = false) {
            if (!first) profile_->Disconnect(to);
            try {
                if (!profile_->Connect(to, "", "")) continue;
            } catch (const std::exception&) {
                mt::wait_pumping([] { return false; }, 200ms);
                continue;
            }
            // The connect-back arrives on a connection thread: look again
            // every 100 ms for a short while.
            for (int i = 0; i < 5; ++i) {
                if (connected_back()) return true;
                mt::wait_pumping([] { return false; }, 100ms);
            }
        }
        return connected_back();
    }

    // True when the receiver fetched the code within `seconds`.
    bool send(const TTetheringProfileInfo& to, const std::string& code, int seconds) {
        const int before = served_.load();
        profile_->SendString(to, "Scan", code);
        return mt::wait_pumping([&] { return served_.load() > before; }, std::chrono::seconds(seconds));
    }

    // True when `manager_id` announced its shutdown within `seconds`.
    bool wait_shutdown(const std::string& manager_id, int seconds) {
        return mt::wait_pumping(
            [&] {
                for (const auto& id : shut_down_) {
                    if (id == manager_id) return true;
                }
                return false;
            },
            std::chrono::seconds(seconds));
    }

private:
    std::vector<std::string> shut_down_;
    std::string password_;
    platform::component owner_;
    tether::TTetheringManager* manager_;
    tether::TTetheringAppProfile* profile_;
    tether::TTetheringManagerInfoList found_;
    bool discovered_ = false;
    std::map<std::string, std::string> state_;
    std::map<std::string, bool> profiles_done_;
    std::atomic<int> served_{0};
};

int list(scanner& s, const arguments& a) {
    const auto managers = s.discover(a.time_s);
    if (managers.empty()) {
        std::printf("no managers found within %d seconds\n", a.time_s);
        return no_receiver;
    }
    for (const auto& m : managers) {
        std::printf("%s  %s  %s  %s\n", m.ManagerText.c_str(), m.ManagerName.c_str(), m.ManagerIdentifier.c_str(),
                    m.ConnectionString.c_str());
        const std::string state = s.pair(m);
        if (state != "paired") {
            std::printf("    (pairing %s%s)\n", state.c_str(), state == "refused" ? ": wrong or missing password" : "");
            continue;
        }
        for (const auto& p : s.profiles_of(m.ManagerIdentifier)) {
            std::string where;
            for (const auto& c : p.AllowedConnections) where += " " + c.ProtocolType + " " + c.Connection;
            std::printf("    %s  group %s  %s %s%s\n", p.ProfileText.c_str(), p.ProfileGroup.c_str(), p.ProfileType.c_str(),
                        p.ProfileIdentifier.c_str(), where.c_str());
        }
    }
    return ok;
}

int send(scanner& s, arguments& a) {
    if (a.codes.empty()) {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            a.codes.push_back(line);
        }
    }
    for (const auto& code : a.codes) {
        // The notification datagram is cut into fields at both, so such a
        // code would never arrive.
        if (code.find('|') != std::string::npos || code.find('\n') != std::string::npos) {
            std::fprintf(stderr, "quorlin-scan: a code cannot contain \"|\" or a line break: %s\n", code.c_str());
            return usage;
        }
    }
    const auto managers = s.discover(a.time_s);
    bool refused = false;
    for (const auto& m : managers) {
        const std::string state = s.pair(m);
        if (state == "refused") refused = true;
        if (state != "paired") continue;
        for (const auto& p : s.profiles_of(m.ManagerIdentifier)) {
            if (p.ProfileText != a.to) continue;
            if (!s.connect(p, a.wait_s) && a.verbose) {
                std::fprintf(stderr, "quorlin-scan: the receiver did not connect back; sending anyway\n");
            }
            for (const auto& code : a.codes) {
                if (!s.send(p, code, a.wait_s)) {
                    std::fprintf(stderr, "quorlin-scan: code not fetched within %d seconds: %s\n", a.wait_s, code.c_str());
                    return not_fetched;
                }
            }
            // The last value's reply goes out just after its fetch is
            // counted; give it time to leave before the profile closes.
            mt::wait_pumping([] { return false; }, 300ms);
            std::fprintf(stderr, "quorlin-scan: sent %zu code(s) to %s at %s\n", a.codes.size(), a.to.c_str(),
                         m.ConnectionString.c_str());
            if (a.until_shutdown_s > 0) {
                if (!s.wait_shutdown(m.ManagerIdentifier, a.until_shutdown_s)) {
                    std::fprintf(stderr, "quorlin-scan: the receiver did not shut down within %d seconds\n", a.until_shutdown_s);
                    return no_shutdown;
                }
                std::fprintf(stderr, "quorlin-scan: receiver shut down\n");
            }
            return ok;
        }
    }
    if (refused) {
        std::fprintf(stderr, "quorlin-scan: pairing refused: the receiver wants a password; give the right one with --password-file\n");
        return pairing_refused;
    }
    std::fprintf(stderr, "quorlin-scan: no receiver found: no profile \"%s\" answered within %d seconds (is Quorlin running on this network?)\n",
                 a.to.c_str(), a.time_s);
    return no_receiver;
}

int run(arguments& a) {
    std::string password;
    if (!a.password_file.empty()) {
        std::ifstream in(a.password_file);
        if (!in) {
            std::fprintf(stderr, "quorlin-scan: cannot read the password file %s\n", a.password_file.c_str());
            return failure;
        }
        std::getline(in, password);
        if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    if (a.verbose) tether::TTetheringLog::RegisterLog([](const std::string& l) { std::fprintf(stderr, "%s\n", l.c_str()); });
    try {
        scanner s(password);
        return a.command == "list" ? list(s, a) : send(s, a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorlin-scan: %s\n", e.what());
        return failure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::main_thread::attach();
    arguments a;
    std::string error;
    if (!parse(argc, argv, a, error)) {
        if (!error.empty()) std::fprintf(stderr, "quorlin-scan: %s\n\n", error.c_str());
        std::fputs(usage_text, error.empty() ? stdout : stderr);
        return error.empty() ? ok : usage;
    }
    tether::RegisterTCPProtocol();
    tether::RegisterNetworkAdapter();
    tether::RegisterAppProfile();
    const int rc = run(a);
    tether::TTetheringLog::RegisterLog(nullptr);
    tether::UnRegisterAppProfile();
    tether::UnRegisterNetworkAdapter();
    tether::UnRegisterTCPProtocol();
    return rc;
}
