// SPDX-License-Identifier: GPL-3.0-or-later
// The time-stretch steps as the user sees them, in the order of slowDownIndex:
// the Wave Settings list and the step keys show the same texts.
#pragma once

#include <iterator>

#include "conversion/stretch_table.h"

namespace shell {

inline constexpr const char* kStretchNames[] = {"20%", "30%", "40%", "50%", "100%", "150%", "200%"};
inline constexpr int kLastStretch = static_cast<int>(std::size(kStretchNames)) - 1;
static_assert(std::size(kStretchNames) == conversion::kStretchSteps);

}  // namespace shell
