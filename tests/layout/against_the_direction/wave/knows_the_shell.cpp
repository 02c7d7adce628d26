// SPDX-License-Identifier: GPL-3.0-or-later
// A wave engine file that knows the shell: the check must refuse it.
#include "shell/main_window.h"
