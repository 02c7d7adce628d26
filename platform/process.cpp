// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/path_handoff.h"
#include "platform/profile.h"

namespace platform::process {

namespace {
int lockFd = -1;  // held for the life of the process once taken
int listenFd = -1;  // likewise

}  // namespace

std::string InstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return runtime;
    const std::string ini = profile::FilePath();
    const std::string folder = ini.substr(0, ini.find_last_of('/'));
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

bool EarlierInstanceRunning() {
    if (lockFd >= 0) return false;
    const std::string path = InstanceFolder() + "/lentaro.lock";
    // Never through a link: one planted there would have the lock made elsewhere.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // cannot tell: let this one run
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    lockFd = fd;
    listenFd = handoff::Listen();
    return false;
}

int HandoffListener() { return listenFd; }

std::string OwnPath() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

}  // namespace platform::process
