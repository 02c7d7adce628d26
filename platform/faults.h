// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a test makes the platform's calls fail, to try the program's answers to
// a full disk, a refused write or no memory. The program installs nothing; each
// call only asks whether something is installed.
#include <cstdint>

namespace platform {

class Faults {
public:
    virtual ~Faults() = default;
    // What a file write or read of `bytes` on `file` is to return: -1, a short
    // count, or any value below -1 to let it run as usual.
    virtual int64_t BeforeWrite(int file, uint32_t bytes) = 0;
    virtual int64_t BeforeRead(int file, uint32_t bytes) = 0;
    // True, with `bytes` set, when the free space is to be reported as that.
    virtual bool FreeBytes(uint32_t* bytes) = 0;
    virtual bool FailTempFile() = 0;
    // True when this obtaining (or, with `lock`, locking) of the memory block
    // numbered `block` is to fail.
    virtual bool FailBlock(int block, bool lock) = 0;
};

// nullptr removes them.
void InstallFaults(Faults* faults);
// nullptr in the program.
Faults* InstalledFaults();

}  // namespace platform
