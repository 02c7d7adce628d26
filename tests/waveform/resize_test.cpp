// SPDX-License-Identifier: GPL-3.0-or-later
// The main window grows: at 1000 x 700 the panes spread over the whole client
// area on both window backends, no two controls run into each other, and the
// lamp grows in whole steps beside Drop.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/control_layout.h"
#include "platform/qt/qt_window_system_impl.h"
#include "resources/bitmaps.h"
#include "resources/control_ids.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/harness.h"

namespace {

using platform::Rect;

bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// What must hold for any backend once the client area is `w` x `h`.
void ExpectSpreadOver(const std::function<Rect(int)>& rectOf, int w, int h) {
    int right = 0, bottom = 0;
    std::vector<Rect> rects;
    std::vector<int> shown;
    for (int id = ids::kPositionDisplay; id <= ids::kSectionEndField; ++id) shown.push_back(id);
    shown.insert(shown.end(), {ids::kWavePositionDisplay, ids::kCdWaveform, ids::kWaveWaveform});
    for (int id : shown) {
        const Rect r = rectOf(id);
        EXPECT_GE(r.left, 0) << id;
        EXPECT_GE(r.top, 0) << id;
        EXPECT_LE(r.right, w) << id;
        EXPECT_LE(r.bottom, h) << id;
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        // Neighbours may share an edge pixel or two, rounded from dialog units.
        if (id != ids::kTrackList) rects.push_back(Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
    }
    // The panes reach across the window and down into its lower part.
    EXPECT_GT(right, w * 9 / 10);
    EXPECT_GT(bottom, h * 7 / 10);
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(Overlap(rects[i], rects[j])) << "controls " << i << " and " << j;
}

TEST(WindowGrows, HeadlessProgramLaysThePanesOutAndTheLampFollows) {
    Harness h;  // started
    ASSERT_TRUE(h.Started());
    const Rect dropBefore = h.Ui().ControlRect(h.Main(), ids::kWaveDrop);
    h.Ui().Resize(h.Main(), 1000, 700);
    EXPECT_EQ(h.Ui().ClientSize(h.Main()), (std::pair{1000, 700}));
    ExpectSpreadOver([&](int id) { return h.Ui().ControlRect(h.Main(), id); }, 1000, 700);
    const Rect bar = h.Ui().ControlRect(h.Main(), ids::kStatusBar);
    EXPECT_EQ(bar.top, 700);
    EXPECT_EQ(bar.right, 1000);

    // Twice the template's height: the repaint after the size event draws the
    // lamp a whole step larger, right of the moved Drop button and clear of
    // every control.
    h.Ui().Resize(h.Main(), 1000, 960);
    h.Advance(10);
    const auto* draw = h.Ui().LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->side % 16, 0);
    EXPECT_GT(draw->side, 16);
    const Rect drop = h.Ui().ControlRect(h.Main(), ids::kWaveDrop);
    EXPECT_GT(drop.right, dropBefore.right);
    EXPECT_GT(draw->x, drop.right);
    const Rect lamp{draw->x, draw->y, draw->x + draw->side, draw->y + draw->side};
    EXPECT_LE(lamp.right, 1000);
    EXPECT_LE(lamp.bottom, 960);
    for (int id = ids::kPositionDisplay; id <= ids::kSectionEndField; ++id)
        EXPECT_FALSE(Overlap(lamp, h.Ui().ControlRect(h.Main(), id))) << id;

    // Back down to the smallest size, and below it: the template's layout.
    h.Ui().Resize(h.Main(), 10, 10);
    EXPECT_EQ(h.Ui().ControlRect(h.Main(), ids::kWaveDrop).right, dropBefore.right);
    EXPECT_EQ(h.Ui().ControlRect(h.Main(), ids::kWaveDrop).top, dropBefore.top);
}

TEST(WindowGrows, QtWindowLaysThePanesOutWhenMaximisedOrDragged) {
    auto& ui = qt_test::Ui();
    auto hooks = qt_test::Hooks();
    platform::WindowHandle w =
        ui.CreateFromTemplate("Lentaro", nullptr, [](platform::WindowHandle, const platform::Event&) { return false; });
    ASSERT_NE(w, nullptr);
    ui.ShowWindow(w);
    QWidget* top = hooks.TopLevel(w);
    QWidget* client = hooks.Client(w);
    const QSize smallest = client->size();
    const Rect playBefore = ui.ControlRect(w, ids::kCdPlay);
    EXPECT_TRUE(top->windowFlags() & Qt::WindowMaximizeButtonHint);

    top->resize(top->size() + (QSize(1000, 700) - client->size()));
    qt_test::RunFor(20);
    ASSERT_EQ(client->size(), QSize(1000, 700));
    ExpectSpreadOver([&](int id) { return ui.ControlRect(w, id); }, 1000, 700);
    top->resize(top->size() + (QSize(1000, 960) - client->size()));
    qt_test::RunFor(20);
    // The position display's digits grew with it; a button's text did not.
    EXPECT_GT(hooks.Control(w, ids::kPositionDisplay)->fontInfo().pixelSize(), 3 * top->fontInfo().pixelSize() / 2);
    EXPECT_EQ(hooks.Control(w, ids::kCdPlay)->fontInfo().pixelSize(), top->fontInfo().pixelSize());

    top->resize(10, 10);
    qt_test::RunFor(20);
    EXPECT_EQ(client->size(), smallest);
    const Rect play = ui.ControlRect(w, ids::kCdPlay);
    EXPECT_EQ(play.left, playBefore.left);
    EXPECT_EQ(play.right, playBefore.right);
    ui.DestroyWindow(w);
}

// The lamp as drawn: pixel for pixel one of its pictures, never a blur of one,
// the larger wherever it covers 32 device pixels.
TEST(WindowGrows, TheLampIsDrawnFromThePictureOfItsSizeOnScaledScreens) {
    auto& ui = qt_test::Ui();
    platform::Bitmap* lamp = ui.LoadBitmap("WAVE_REC_BMP");
    ASSERT_NE(lamp, nullptr);
    struct Case {
        qreal ratio;
        int side;
        const unsigned* picture;
        int size;
    };
    for (const Case& c : {Case{1, 16, resources::kWaveRecPixels, 16}, Case{2, 16, resources::kWaveRecPixels2x, 32},
                          Case{1, 32, resources::kWaveRecPixels2x, 32}}) {
        QImage target(c.size, c.size, QImage::Format_RGB32);
        target.setDevicePixelRatio(c.ratio);
        target.fill(Qt::black);
        {
            QPainter painter(&target);
            platform::qt::QtPaintTarget paint{&painter};
            ui.DrawBitmap(reinterpret_cast<platform::PaintTarget*>(&paint), lamp, 0, 0, c.side);
        }
        int wrong = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) wrong += (target.pixel(x, y) & 0xFFFFFFu) != c.picture[y * c.size + x];
        EXPECT_EQ(wrong, 0) << "ratio " << c.ratio << ", side " << c.side;
    }
    ui.DeleteBitmap(lamp);
}

TEST(WindowGrows, ProportionalRectanglesKeepTheTemplateAtOrBelowItsSize) {
    const Rect r{10, 20, 30, 40};
    struct Case {
        int w, h;
        Rect want;
    };
    for (const Case& c : {Case{100, 100, {10, 20, 30, 40}}, Case{50, 50, {10, 20, 30, 40}},
                          Case{200, 300, {20, 60, 60, 120}}, Case{150, 100, {15, 20, 45, 40}}}) {
        const Rect got = platform::GrowRect(r, 100, 100, c.w, c.h);
        EXPECT_EQ(got.left, c.want.left) << c.w << "x" << c.h;
        EXPECT_EQ(got.top, c.want.top) << c.w << "x" << c.h;
        EXPECT_EQ(got.right, c.want.right) << c.w << "x" << c.h;
        EXPECT_EQ(got.bottom, c.want.bottom) << c.w << "x" << c.h;
    }
}

}  // namespace
