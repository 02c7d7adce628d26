// SPDX-License-Identifier: GPL-3.0-or-later
// The resources both window backends read.
#include <gtest/gtest.h>

#include <set>

#include "resources/control_ids.h"
#include "resources/templates.h"

namespace {

using namespace platform;

// Looks up windows, a menu, bitmaps and an icon by name and compares them with lists written out
// here. Control and menu entries are compared in order as well as by content, so adding, moving or
// removing one in the templates means changing the list here too. Several checks go by ranges of
// ids, which ties them to the numbering in control_ids.h. A lookup is tested for null before its
// result is used.
TEST(Resources, MainWindowKeepsItsTemplateOrderTabStopsAndDisabledFields) {
    const WindowTemplate* t = FindWindowTemplate("Lentaro");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 174);
    EXPECT_EQ(t->height, 251);
    EXPECT_STREQ(t->menuName, "Lentaro");
    EXPECT_TRUE(t->style & kWindowStatusBar);
    EXPECT_FALSE(t->style & kWindowVisible);
    std::vector<int> order;
    std::set<int> unique;
    for (size_t i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& c = t->controls[i];
        // Controls without an id may occur more than once, so they take no part in the order and
        // uniqueness checks.
        if (c.id == kNoId) continue;
        order.push_back(c.id);
        EXPECT_TRUE(unique.insert(c.id).second) << c.id;
        // A range of ids, so a new id numbered between these two is expected to be a tab stop as
        // well.
        const bool live = c.id >= ids::kLiveSpeedField && c.id <= ids::kLiveSpeedSlider;
        // Checks both directions: a control in the ranges must have the tab stop, and one outside
        // them must not.
        EXPECT_EQ((c.style & kStyleTabStop) != 0, live || (c.id >= ids::kCdPlay && c.id <= ids::kSectionEndField))
            << c.id;
        // Only the section fields start disabled; another control with that style fails here.
        EXPECT_EQ((c.style & kStyleDisabled) != 0, c.id >= ids::kSectionStartField && c.id <= ids::kSectionEndField)
            << c.id;
    }
    // This is the order in the template, not that of the ids: the speed slider stands before the
    // speed field, although the range above runs from the field to the slider.
    EXPECT_EQ(order, (std::vector<int>{ids::kPositionDisplay, ids::kCdPlay, ids::kCdPause, ids::kCdStop,
                                       ids::kCdEject, ids::kCdRew, ids::kCdForw, ids::kTrackList, ids::kCdCycleBox,
                                       ids::kCycleStartField, ids::kCycleEndField, ids::kLiveSpeedSlider, ids::kLiveSpeedField,
                                       ids::kLiveSemitonesField, ids::kLiveCentsField, ids::kCdWaveform, ids::kWavePlay, ids::kWaveStop,
                                       ids::kWaveRec, ids::kWaveDrop, ids::kSectionCycleBox, ids::kSectionStartField,
                                       ids::kSectionEndField, ids::kWavePositionDisplay, ids::kWaveWaveform}));
}

TEST(Resources, DialogsAndMenuExist) {
    for (const char* name : {"CDSettings", "WaveSettings", "StatusDlg"}) {
        ASSERT_NE(FindWindowTemplate(name), nullptr) << name;
    }
    EXPECT_TRUE(FindWindowTemplate("StatusDlg")->style & kWindowVisible);
    EXPECT_FALSE(FindWindowTemplate("StatusDlg")->style & kWindowSystemMenu);
    EXPECT_STREQ(FindWindowTemplate("WaveSettings")->fontName, "MS Sans Serif");
    EXPECT_EQ(FindWindowTemplate("Nope"), nullptr);

    const MenuTemplate* m = FindMenuTemplate("Lentaro");
    ASSERT_NE(m, nullptr);
    std::vector<int> items;
    for (size_t i = 0; i < m->entryCount; ++i) {
        // Entries whose id is 0 are left out, so the list holds only those that carry an id.
        if (m->entries[i].id) items.push_back(m->entries[i].id);
    }
    std::vector<int> expected{ids::kMenuOpenFile, ids::kMenuOpenFolder, ids::kMenuOpenDrive, ids::kMenuOpenDemo};
    // The recent items have consecutive ids: slot 0 is kMenuRecentFirst, slot 1 the id after it.
    for (int slot = 0; slot < ids::kRecentItems; ++slot) expected.push_back(ids::kMenuRecentFirst + slot);
    expected.insert(expected.end(), {ids::kMenuSaveUnconverted, ids::kMenuSaveConverted, ids::kMenuExit,
                                     ids::kMenuCdSettings, ids::kMenuOctaveDown, ids::kMenuRealPitch,
                                     ids::kMenuWaveSettings});
    // Takes every id from the first to the last, both included. The menu must hold them in rising
    // order without gaps, and an id added in between needs an entry of its own.
    for (int id = ids::kMenuCdPlayPause; id <= ids::kMenuNextLoop; ++id) expected.push_back(id);
    expected.insert(expected.end(), {ids::kMenuHelpIndex, ids::kMenuUsingHelp, ids::kMenuAbout});
    EXPECT_EQ(items, expected);
}

// 16 x 16, at most 16 colours, the window's grey round the lamp, its colour in the middle.
TEST(Resources, LampBitmaps) {
    const struct {
        const char* name;
        unsigned centre;
    } lamps[] = {{"WAVE_OFF_BMP", 0x808080}, {"WAVE_REC_BMP", 0xFF0000}, {"WAVE_PLAY_BMP", 0x00FF00}};
    for (const auto& l : lamps) {
        const BitmapResource* b = FindBitmapResource(l.name);
        ASSERT_NE(b, nullptr) << l.name;
        // The set keeps each colour once, so its size is the number of different colours among the
        // 16 x 16 = 256 pixels.
        std::set<unsigned> colours(b->pixels, b->pixels + 256);
        EXPECT_LE(colours.size(), 16u);
        EXPECT_EQ(b->pixels[0], 0xC0C0C0u);
        // Pixels 0 and 255 are the first and the last, two opposite corners.
        EXPECT_EQ(b->pixels[255], 0xC0C0C0u);
        // Row 9, column 9, counted from 0: index 9 * 16 + 9 = 153.
        EXPECT_EQ(b->pixels[9 * 16 + 9], l.centre) << l.name;
        EXPECT_TRUE(colours.count(0xFFFFFF)) << l.name;  // the highlight
    }
    const IconResource* icon = FindIconResource("Lentaro");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size, 32);
}

}  // namespace
