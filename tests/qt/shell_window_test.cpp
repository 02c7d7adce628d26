// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under Xvfb: it shows its window and closes cleanly on a
// close request, and on a signal whatever box or dialog is up, the boxes of
// start-up included (the checks are in scripts/window_check.sh).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(ShellWindow, TheProgramShowsItsWindowAndClosesCleanly) {
    const std::string program = std::string(LENTARO_BINARY_DIR) + "/lentaro";
    ASSERT_EQ(std::system(("test -x " + program).c_str()), 0) << "build the lentaro target first";
    const std::string command =
        std::string(LENTARO_SOURCE_DIR) + "/scripts/window_check.sh " + LENTARO_BINARY_DIR + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string report;
    char line[512];
    while (std::fgets(line, sizeof line, out)) report += line;
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    EXPECT_NE(report.find("ok (menu)"), std::string::npos) << report;
    for (const char* ok : {"ok (signal)", "ok (signal-in-box)", "ok (signal-in-dialog)", "ok (already-running)",
                           "ok (no-recording-device)"}) {
        EXPECT_NE(report.find(ok), std::string::npos) << report;
    }
}

}  // namespace
