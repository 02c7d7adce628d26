// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cd_passage.h"

#include <atomic>

namespace platform {

namespace {
// Atomic, since one thread may ask for the source while another installs or removes it.
std::atomic<CdPassageSource*> installed{nullptr};
}

void InstallCdPassageSource(CdPassageSource* source) { installed = source; }

CdPassageSource* CdPassages() { return installed; }

}  // namespace platform
