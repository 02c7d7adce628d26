// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/faults.h"

#include <atomic>

namespace platform {

namespace {
// Read on writer threads while a test's main thread may install.
std::atomic<Faults*> installed{nullptr};
}  // namespace

void InstallFaults(Faults* faults) { installed.store(faults, std::memory_order_release); }

Faults* InstalledFaults() { return installed.load(std::memory_order_acquire); }

}  // namespace platform
