// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A second `lentaro PATH` hands its path to the instance that holds the lock,
// through a local socket beside the lock. One message is one path; the
// listener answers as soon as it has taken it, before opening it, so a box
// the running program shows never keeps the second one waiting.
#include <optional>
#include <string>

namespace platform::handoff {

// The running instance: makes the socket (replacing one a crashed run left;
// only the lock's holder calls this). -1 when it cannot.
int Listen();
// Call when the listening socket is readable: the connection, its own
// socket to watch, or -1.
int Accept(int listener);
// Call when a connection is readable. Nothing while its message has not come
// (keep watching); else the path, answered, or an empty text for a message
// that is no absolute path or comes from another user. Then Close it.
std::optional<std::string> Receive(int connection);
void Close(int connection);
// Stops listening and removes the socket.
void StopListening(int listener);

// The second instance: true once the running one has taken `path`. False
// when nothing listens (an older instance) or no answer comes in time.
bool HandPath(const std::string& path);

// How long a path may be: the longest a file name can be, and then some.
constexpr size_t kLongestHandedPath = 8192;

}  // namespace platform::handoff
