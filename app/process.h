// What Quorlin needs of its process, one implementation per platform: the
// command line as UTF-8, the console for --verbose, and the requests to
// stop (Ctrl+C, SIGTERM, the console closing).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorlin {

std::vector<std::string> command_line(int argc, char** argv);
// Makes standard output and standard error reach a console when there is
// one (a GUI program on Windows attaches to its parent's).
void attach_console();
// `stop` runs on a thread of its own when the user or the system asks the
// program to end; call before any other thread starts.
void on_stop_request(std::function<void()> stop);
// Shows a start-up error where the user will see it.
void report_error(const std::string& message);

}  // namespace quorlin
