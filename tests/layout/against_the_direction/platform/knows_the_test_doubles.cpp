// SPDX-License-Identifier: GPL-3.0-or-later
// Shipped platform code that reaches a test double: the check must refuse it.
#include "testing/virtual_time.h"
