/*
 * Creates scratch settings files under /tmp, private or readable by all through chmod.
 */
#include "../settings_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace test_settings {

std::string scratch_path(const std::string& name) {
    return "/tmp/quorlin-settings-" + std::to_string(::getpid()) + "-" + name;
}

std::string write_file(const std::string& name, const std::string& text, bool shared) {
    const std::string path = scratch_path(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // chmod runs.
    std::ofstream(path) << text;
    ::chmod(path.c_str(), shared ? 0644 : 0600);
    return path;
}

bool can_share() { return true; }

}  // namespace test_settings
