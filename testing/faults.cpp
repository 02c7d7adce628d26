// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/faults.h"

#include "platform/faults.h"

namespace platform {

namespace {

// The functions below store planned faults in one InjectedFaults object, and the platform reads
// them back through its virtual methods. Injected() builds that object on first use and installs
// it on every call, so even a function that only clears something installs it. Hooks, the free
// space override and the temp file switch stay until changed, while a block fault is used up by
// the call it fails.
constexpr int kBlockKinds = 16;

// Guards the flag arrays both when a fault is planned and when it is asked for, so a number
// outside 0 to 15 is ignored.
bool InRange(int block) { return block >= 0 && block < kBlockKinds; }

class InjectedFaults final : public Faults {
public:
    files::IoHook writeHook = nullptr;
    void* writeContext = nullptr;
    files::IoHook readHook = nullptr;
    void* readContext = nullptr;
    bool freeBytesOverridden = false;
    uint32_t freeBytes = 0;
    bool tempFileFailure = false;
    bool failObtain[kBlockKinds] = {};
    bool failLock[kBlockKinds] = {};

    int64_t BeforeWrite(int file, uint32_t bytes) override {
        return writeHook ? writeHook(file, bytes, writeContext) : files::kRunNormally;
    }
    int64_t BeforeRead(int file, uint32_t bytes) override {
        return readHook ? readHook(file, bytes, readContext) : files::kRunNormally;
    }
    bool FreeBytes(uint32_t* bytes) override {
        // Without an override `*bytes` is left as it was, and the false result says that no answer
        // was given.
        if (freeBytesOverridden) *bytes = freeBytes;
        return freeBytesOverridden;
    }
    bool FailTempFile() override { return tempFileFailure; }
    // A planned fault is consumed by the call it fails.
    bool FailBlock(int block, bool lock) override {
        if (!InRange(block)) return false;
        // Obtaining and locking have separate flags: a lock fault planned for block 3 is still due
        // after block 3 was obtained.
        bool& due = (lock ? failLock : failObtain)[block];
        const bool fail = due;
        due = false;
        return fail;
    }
};

InjectedFaults& Injected() {
    static InjectedFaults faults;
    InstallFaults(&faults);
    return faults;
}

}  // namespace

void FailNextBlockObtain(int block) {
    // A flag and not a count: planning the same fault twice before it strikes still fails one
    // call.
    if (InRange(block)) Injected().failObtain[block] = true;
}

void FailNextBlockLock(int block) {
    if (InRange(block)) Injected().failLock[block] = true;
}

void ClearBlockFaults() {
    InjectedFaults& faults = Injected();
    for (int i = 0; i < kBlockKinds; ++i) faults.failObtain[i] = faults.failLock[i] = false;
}

}  // namespace platform

namespace platform::files {

void SetWriteHook(IoHook hook, void* context) {
    auto& faults = Injected();
    faults.writeHook = hook;
    faults.writeContext = context;
}

void SetReadHook(IoHook hook, void* context) {
    auto& faults = Injected();
    faults.readHook = hook;
    faults.readContext = context;
}

void SetFreeBytesOverride(uint32_t bytes) {
    auto& faults = Injected();
    faults.freeBytesOverridden = true;
    faults.freeBytes = bytes;
}

void ClearFreeBytesOverride() { Injected().freeBytesOverridden = false; }

void SetTempFileFailure(bool fail) { Injected().tempFileFailure = fail; }

}  // namespace platform::files
