// Quorlin's entry: registrations, settings, the desktop (or none), the main
// form with its tethering components, the main loop, and the shutdown in
// the reverse order: the icon goes, then the profile, then the manager
// (which tells the network it is leaving).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/main_form.h"
#include "app/options.h"
#include "app/process.h"
#include "app/settings.h"
#include "platform/executable.h"
#include "platform/main_thread.h"
#include "platform/net/socket_error.h"
#include "platform/shell/desktop.h"
#include "tether/app_profile/app_profile.h"
#include "tether/errors.h"
#include "tether/manager/manager.h"
#include "tether/network/log.h"
#include "tether/network/network_adapter.h"
#include "tether/tcp/protocol.h"

namespace {

void log_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// Quorlin's own events, for --verbose.
void log_events(tether::TTetheringManager& m) {
    m.OnPairedFromLocal = [](tether::TTetheringManager*, const tether::TTetheringManagerInfo& i) {
        log_line("paired with " + i.ManagerText + " " + i.ManagerIdentifier + " at " + i.ConnectionString);
    };
    m.OnAuthErrorFromLocal = [](tether::TTetheringManager*, const std::string& id) {
        log_line("refused pairing: wrong password from " + id);
    };
    m.OnUnPairManager = [](tether::TTetheringManager*, const tether::TTetheringManagerInfo& i) {
        log_line("unpaired by " + i.ManagerIdentifier);
    };
    m.OnRemoteManagerShutdown = [](tether::TTetheringManager*, const std::string& id) { log_line("shut down: " + id); };
}

std::string start_error(const std::exception& e) {
    const std::string what = e.what();
    if (what.find("UDP") != std::string::npos) {
        return what + ". Every port from 2020 to 2040 is taken; close another Quorlin or the program that holds them, then start again.";
    }
    if (what.find("Error Opening") != std::string::npos) {
        return what + ": every TCP port from 2035 to 2100 is taken; close the programs that hold them, then start again.";
    }
    return what;
}

int run(const quorlin::options& opts) {
    const auto loaded = quorlin::load_settings(quorlin::settings_path());
    if (!loaded.error.empty()) log_line("quorlin: " + loaded.error);

    std::unique_ptr<platform::shell::desktop> desktop;
    if (!opts.headless) {
        std::string why;
        desktop = platform::shell::make_native_desktop(why);
        if (!desktop) log_line("quorlin: " + why + ": running headless, each code is written to standard output");
    }
    if (!desktop) desktop = platform::shell::make_headless_desktop(stdout, platform::executable_path());

    quorlin::on_stop_request([d = desktop.get()] { d->quit(); });
    if (opts.verbose) tether::TTetheringLog::RegisterLog(&log_line);

    auto form = std::make_unique<quorlin::TMainForm>(nullptr, *desktop);
    try {
        form->CreateTethering(loaded.values.password);
    } catch (const std::exception& e) {
        form.reset();
        quorlin::report_error(start_error(e));
        return 1;
    }
    if (opts.verbose) {
        // Headless there is no icon or balloon to report on.
        if (desktop->kind() != "headless") form->shell_log = &log_line;
        log_events(*form->TetheringManager1);
        log_line("quorlin: \"BarcodeReceiverManager\" " + form->TetheringManager1->Identifier() + " is listening" +
                 (loaded.values.password.empty() ? "" : ", with a password"));
    }
    form->FormCreate();
    desktop->run();
    form->FormDestroy();
    form.reset();
    tether::TTetheringLog::RegisterLog(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::main_thread::attach();
    const auto opts = quorlin::parse_options(quorlin::command_line(argc, argv));
    if (opts.verbose || opts.help || opts.version || !opts.error.empty() || opts.headless) quorlin::attach_console();
    if (!opts.error.empty()) {
        std::fprintf(stderr, "quorlin: %s\n", opts.error.c_str());
        return 2;
    }
    if (opts.help) {
        std::fputs(quorlin::usage_text().c_str(), stdout);
        return 0;
    }
    if (opts.version) {
        std::printf("quorlin %s\n", quorlin::version_text);
        return 0;
    }
    tether::RegisterTCPProtocol();
    tether::RegisterNetworkAdapter();
    tether::RegisterAppProfile();
    const int rc = run(opts);
    tether::UnRegisterAppProfile();
    tether::UnRegisterNetworkAdapter();
    tether::UnRegisterTCPProtocol();
    return rc;
}
