#include "app/process.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <thread>


namespace quorlin {

std::vector<std::string> command_line(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void attach_console() {}

void on_stop_request(std::function<void()> stop) {
    // The signals are blocked in every thread (they inherit the mask) and
    // taken by one waiting thread, so the stop runs as ordinary code.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, stop = std::move(stop)] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) == 0) stop();
        }
    }).detach();
}

void report_error(const std::string& message) { std::fprintf(stderr, "quorlin: %s\n", message.c_str()); }

}  // namespace quorlin
