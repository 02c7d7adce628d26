// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths as LENTARO.INI keeps them: one line each, whatever bytes they hold.
#include <string>
#include <string_view>

namespace shell {

// `alsoEscaped`: further characters written as \xHH, for text that sits
// among other fields of a value.
std::string EncodePath(const std::string& path, std::string_view alsoEscaped = {});
std::string DecodePath(const std::string& text);

}  // namespace shell
