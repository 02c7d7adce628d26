// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/path_handoff.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <future>

#include "tests/platform/temp_dir.h"

namespace {

namespace handoff = platform::handoff;

// The listener's side as the window loop runs it: wait until readable, then act.
bool Readable(int fd) {
    // The wait is at most 10 s. A timeout gives 0 and an error -1, both false, so a lost hand-over
    // fails the test instead of hanging it.
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 10000) == 1;
}

// Plays the listener for one connection. Receive gives nullopt until the path is complete, hence
// the loop; if nothing more arrives in time, the loop ends and nullopt is returned. An empty
// string is a different result: a message did arrive.
std::optional<std::string> ServeOne(int listener) {
    if (!Readable(listener)) return std::nullopt;
    const int connection = handoff::Accept(listener);
    if (connection < 0) return std::nullopt;
    std::optional<std::string> path;
    while (!path && Readable(connection)) path = handoff::Receive(connection);
    handoff::Close(connection);
    return path;
}

TEST(PathHandoff, APathReachesTheListenerWhole) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const int listener = handoff::Listen();
    ASSERT_GE(listener, 0);
    // The last path is '/' plus kLongestHandedPath - 1 letters, which is exactly the longest one
    // allowed.
    for (const std::string& path : {std::string("/music/solo take 1.flac"), std::string("/a\nb\\c.wav"),
                                   "/" + std::string(handoff::kLongestHandedPath - 1, 'x')}) {
        // HandPath gets its own thread because this one has to answer it. The lambda holds path by
        // reference, so get() must come before the next round.
        auto sent = std::async(std::launch::async, [&] { return handoff::HandPath(path); });
        EXPECT_EQ(ServeOne(listener), path);
        EXPECT_TRUE(sent.get());
    }
    // No absolute path: taken from the socket, answered with nothing.
    auto relative = std::async(std::launch::async, [] { return handoff::HandPath("song.wav"); });
    EXPECT_EQ(ServeOne(listener), "");
    EXPECT_FALSE(relative.get());
    // One byte over the limit. Nobody serves the listener here, so the refusal cannot depend on an
    // answer.
    EXPECT_FALSE(handoff::HandPath(std::string(handoff::kLongestHandedPath + 1, '/')));
    handoff::StopListening(listener);
    EXPECT_FALSE(handoff::HandPath("/music/solo.flac")) << "nothing listens";
}

// A crashed run leaves its socket: the next holder of the lock replaces it.
TEST(PathHandoff, AStaleSocketIsReplaced) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const int crashed = handoff::Listen();
    ASSERT_GE(crashed, 0);
    ::close(crashed);
    const int listener = handoff::Listen();
    ASSERT_GE(listener, 0);
    auto sent = std::async(std::launch::async, [] { return handoff::HandPath("/x.flac"); });
    EXPECT_EQ(ServeOne(listener), "/x.flac");
    EXPECT_TRUE(sent.get());
    handoff::StopListening(listener);
}

}  // namespace
