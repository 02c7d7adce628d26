// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths as LENTARO.INI keeps them: one line each, whatever bytes they hold.
#include <string>

namespace shell {

std::string EncodePath(const std::string& path);
std::string DecodePath(const std::string& text);

}  // namespace shell
