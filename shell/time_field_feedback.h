// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Enter in one of the four time fields: the commit, then a word in the status
// bar when what was typed is not what now holds (a text that is no time, a
// CD cycle that ends before it starts, a wave section that ends where it
// starts). The commits themselves still take, limit and ignore as before.
#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

void CommitTimeField(session::Session& session, platform::WindowHandle mainWindow, int fieldId);

}  // namespace shell
