// The resources both window backends read.
#include <gtest/gtest.h>

#include <set>

#include "platform/templates.h"

namespace {

using namespace platform;

TEST(Resources, MainWindowKeepsItsTemplateOrderTabStopsAndDisabledFields) {
    const WindowTemplate* t = FindWindowTemplate("Lentaro");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 174);
    EXPECT_EQ(t->height, 183);
    EXPECT_STREQ(t->menuName, "Lentaro");
    EXPECT_TRUE(t->style & kWindowStatusBar);
    EXPECT_FALSE(t->style & kWindowVisible);
    std::vector<int> ids;
    std::set<int> unique;
    for (size_t i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& c = t->controls[i];
        if (c.id == kNoId) continue;
        ids.push_back(c.id);
        EXPECT_TRUE(unique.insert(c.id).second) << c.id;
        EXPECT_EQ((c.style & kStyleTabStop) != 0, c.id >= 201 && c.id <= 217) << c.id;
        EXPECT_EQ((c.style & kStyleDisabled) != 0, c.id >= 215) << c.id;
    }
    EXPECT_EQ(ids, (std::vector<int>{200, 201, 202, 203, 204, 205, 206, 207, 209, 208, 210, 211, 212, 213, 214,
                                     216, 215, 217}));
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
        if (m->entries[i].id) items.push_back(m->entries[i].id);
    }
    EXPECT_EQ(items, (std::vector<int>{130, 131, 150, 163, 161, 162, 160, 397, 399, 400}));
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
        std::set<unsigned> colours(b->pixels, b->pixels + 256);
        EXPECT_LE(colours.size(), 16u);
        EXPECT_EQ(b->pixels[0], 0xC0C0C0u);
        EXPECT_EQ(b->pixels[255], 0xC0C0C0u);
        EXPECT_EQ(b->pixels[9 * 16 + 9], l.centre) << l.name;
        EXPECT_TRUE(colours.count(0xFFFFFF)) << l.name;  // the highlight
    }
    const IconResource* icon = FindIconResource("Lentaro");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size, 32);
}

}  // namespace
