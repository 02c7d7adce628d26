// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A passing word in the status bar (a time not taken, a climb's pass): shown
// over whatever the bar said, which comes back when the word is done with,
// unless something else has been written there meanwhile.
#include <string>

namespace shell {

void ShowStatusNote(const std::string& text);
void EndStatusNote();

}  // namespace shell
