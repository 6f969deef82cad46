// The settings file on POSIX systems: under $XDG_CONFIG_HOME (or
// ~/.config), checked for ownership and permissions on the open file
// itself, so that it cannot be swapped between the check and the read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/settings.h"

namespace quorlin::detail {

// Only absolute paths are accepted: a relative or empty XDG_CONFIG_HOME falls back to HOME. An
// empty result makes settings_path empty, and load_settings then uses the defaults.
std::string config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/quorlin/";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.config/quorlin/";
    return {};
}

std::optional<std::string> read_private_file(const std::string& path, std::string& error) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, so a link is
    // reported as an error rather than followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // An absent file is not an error: the defaults apply.
        if (errno == ENOENT) return std::nullopt;
        error = "cannot read " + path + " (" + std::strerror(errno) + "); fix it or remove it";
        return std::nullopt;
    }
    struct stat st {};
    // The checks use fstat on the descriptor, so they apply to the same file that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file; remove it or replace it with one";
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        error = path + " belongs to another user, so its password is not used; make it yours (chown) or remove it";
        return std::nullopt;
    }
    // Any group or other permission bit refuses the file: 0640 is refused, while 0600 and 0400
    // pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        error = path + " can be read or changed by other users, so its password is not used; run: chmod 600 " + path;
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + " (" + std::strerror(errno) + ")";
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // Checked after each append, so a file of exactly 1 MiB is accepted and anything larger is
        // refused.
        if (text.size() > (1u << 20)) {
            ::close(fd);
            error = path + " is too large for a settings file";
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

}  // namespace quorlin::detail
