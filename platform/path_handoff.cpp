// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/path_handoff.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/process.h"

namespace platform::handoff {

namespace {

// The answer of a running instance that has taken the path.
constexpr char kTaken = '1';
// Long enough for a busy window loop to come round, short enough that a
// stuck one does not leave the second start hanging.
constexpr int kAnswerWaitMs = 5000;

bool Address(sockaddr_un& address) {
    const std::string path = process::InstanceFolder() + "/lentaro.socket";
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path cut to fit would name another file, so a long one fails; `>=` leaves room for the
    // closing zero.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

int Listen() {
    sockaddr_un address;
    if (!Address(address)) return -1;
    // SOCK_SEQPACKET keeps message borders, so one recv yields one whole path without a length
    // field. Non-blocking, so a window loop is not held up here.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    ::unlink(address.sun_path);  // a crashed run's; the lock says no one else listens
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int Accept(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }

std::optional<std::string> Receive(int connection) {
    std::vector<char> message(kLongestHandedPath + 1);
    // MSG_TRUNC makes `n` the message's full length even when the buffer is shorter, so an
    // overlong path shows up as too long and is not taken cut off.
    const ssize_t n = ::recv(connection, message.data(), message.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;  // not yet: still watched
    std::optional<std::string> path;
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials; the sender does not write them into the message.
    const bool ours = ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
    // A relative path would be resolved against this process's working folder, not the sender's,
    // and a zero byte would end the path early in C calls.
    if (ours && n > 0 && static_cast<size_t>(n) <= kLongestHandedPath && message[0] == '/' &&
        std::memchr(message.data(), '\0', static_cast<size_t>(n)) == nullptr) {
        path.emplace(message.data(), static_cast<size_t>(n));
        ::send(connection, &kTaken, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    // Errors, a closed peer and refused messages all come back as empty text, without an answer,
    // so the caller stops watching and closes.
    return path ? path : std::optional<std::string>(std::string());
}

void Close(int connection) { ::close(connection); }

void StopListening(int listener) {
    // Without a listener of its own the process leaves the socket file alone, as it may be another
    // instance's.
    if (listener < 0) return;
    ::close(listener);
    sockaddr_un address;
    if (Address(address)) ::unlink(address.sun_path);
}

// The path should already be absolute, since `Receive` takes no other.
bool HandPath(const std::string& path) {
    if (path.empty() || path.size() > kLongestHandedPath) return false;
    sockaddr_un address;
    if (!Address(address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool taken = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, path.data(), path.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(path.size())) {
        pollfd answer{fd, POLLIN, 0};
        char reply = 0;
        // If the other side closes without answering, poll wakes at once and recv gives 0, so a
        // refusal need not use up the whole wait.
        taken = ::poll(&answer, 1, kAnswerWaitMs) == 1 && ::recv(fd, &reply, 1, 0) == 1 && reply == kTaken;
    }
    ::close(fd);
    return taken;
}

}  // namespace platform::handoff
