// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/convert/write_failure.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string WriteFailureReason(platform::files::FileHandle file, uint64_t end) {
    // Past a file-size limit the kernel would also send SIGXFSZ, which ends
    // the process: the answer is wanted, not the signal.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    const char byte = 0;
    ssize_t put;
    do {
        put = pwrite(file, &byte, 1, static_cast<off_t>(end));
    } while (put < 0 && errno == EINTR);
    const int error = errno;
    sigaction(SIGXFSZ, &old, nullptr);
    if (put < 0 && error == ENOSPC) return "the disk is full";
    if (put < 0) return std::strerror(error);
    return "the system refused a write";
}
