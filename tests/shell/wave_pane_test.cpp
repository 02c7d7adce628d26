// SPDX-License-Identifier: GPL-3.0-or-later
// The wave pane as start-up leaves it.
#include <gtest/gtest.h>

#include "tests/shell/shell_test_support.h"

namespace {

TEST(WavePane, TheSectionFieldsHoldATimeToTheTenth) {
    Harness h;
    for (int field : {ids::kSectionStartField, ids::kSectionEndField})
        EXPECT_EQ(h.Ui().EditLimit(h.Main(), field), 7) << field;  // "mm:ss.t"
}

}  // namespace
