// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the windows as built from their templates, for a person to look
// at: saved as PNG files when LENTARO_SCREENSHOT_DIR is set (offscreen or under
// Xvfb), skipped otherwise.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

#include "resources/control_ids.h"
#include "tests/qt/qt_test_support.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::WindowHandle;

// Builds windows from their templates, fills them with sample content and writes what they look
// like to PNG files. SetUp picks the directory or skips the test, the test bodies prepare a window
// through the platform interface, and Save turns its Qt widget into a picture. No picture is
// compared with an earlier one, so a changed layout shows only to someone who opens the files.
class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("LENTARO_SCREENSHOT_DIR");
        if (!dir || !*dir) GTEST_SKIP() << "LENTARO_SCREENSHOT_DIR is not set";
        dir_ = QDir(QString::fromLocal8Bit(dir));
        // The path "." creates the directory itself with any missing parents; a failure here is
        // fatal in SetUp, so the test body does not run.
        ASSERT_TRUE(dir_.mkpath(QStringLiteral(".")));
    }
    void Save(QWidget* widget, const char* name) {
        qt_test::RunFor(50);  // let pending paints and layouts settle
        const QString path = dir_.filePath(QString::fromLatin1(name));
        // A failed assertion returns from Save only: the test is marked failed, but its body goes
        // on to the next picture.
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", path.toLocal8Bit().constData());
    }
    platform::qt::QtWindowSystem& ui = qt_test::Ui();
    platform::qt::QtTestHooks hooks = qt_test::Hooks();
    QDir dir_;
};

TEST_F(Screenshots, MainWindowWithBothPanesMenuAndStatusBar) {
    platform::Bitmap* lamp = ui.LoadBitmap("WAVE_OFF_BMP");
    WindowHandle w = ui.CreateFromTemplate("Lentaro", nullptr, [&](WindowHandle h, const Event& e) {
        if (e.type != EventType::Paint) return false;
        const platform::Rect drop = ui.ControlRect(h, ids::kWaveDrop);  // the lamp's place, right of Drop
        ui.DrawBitmap(e.paint, lamp, drop.right + 15, drop.top + 5);
        return true;
    });
    ASSERT_NE(w, nullptr);
    ui.SetText(w, ids::kStatusBar, "Not Ready");
    // Walks the ids as one unbroken range, so it depends on the numbering in control_ids.h: a
    // control put between these two would get the five-character limit too.
    for (int id = ids::kCdPlay; id <= ids::kSectionEndField; ++id) ui.SetEditLimit(w, id, 5);
    ui.CheckMenuItem(w, ids::kMenuRealPitch, true);
    ui.ShowWindow(w);
    Save(hooks.TopLevel(w), "main_window.png");

    // The same window in use: a disc, a cycle, a recording made.
    for (const char* t : {"Track 1", "Track 2", "Track 3"}) ui.ListAppend(w, ids::kTrackList, t);
    // The index counts from 0, so 1 is "Track 2", in step with the "[02]" shown next.
    ui.ListSelect(w, ids::kTrackList, 1);
    ui.SetText(w, ids::kPositionDisplay, "[02] 00:07");
    ui.SetText(w, ids::kStatusBar, "Playing");
    ui.SetText(w, ids::kCycleStartField, "00:00");
    ui.SetText(w, ids::kCycleEndField, "00:14");
    ui.SetCheck(w, ids::kCdCycleBox, true);
    for (int id = ids::kSectionStartField; id <= ids::kSectionEndField; ++id) ui.Enable(w, id, true);
    ui.SetText(w, ids::kSectionStartField, "00:00");
    ui.SetText(w, ids::kSectionEndField, "00:21");
    ui.Enable(w, ids::kCdPlay, false);
    Save(hooks.TopLevel(w), "main_window_in_use.png");

    // The menus of the bar, each on its own.
    auto* bar = hooks.TopLevel(w)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    int n = 0;
    for (QAction* a : bar->actions()) {
        QMenu* menu = a->menu();
        if (!menu) continue;
        menu->adjustSize();
        // The number rises only for entries that have a menu, so the files run menu_1.png,
        // menu_2.png and on without gaps.
        const std::string name = "menu_" + std::to_string(++n) + ".png";
        Save(menu, name.c_str());
    }
    // The window goes first because its paint handler still draws with the bitmap.
    ui.DestroyWindow(w);
    ui.DeleteBitmap(lamp);
}

TEST_F(Screenshots, SettingsDialogsAndProgressWindow) {
    WindowHandle cd = ui.CreateFromTemplate("CDSettings", nullptr, [](WindowHandle, const Event&) { return false; });
    ui.SetCheck(cd, ids::kFocusToPauseRadio, true);
    ui.ShowWindow(cd);
    Save(hooks.TopLevel(cd), "cd_settings.png");
    ui.DestroyWindow(cd);

    WindowHandle wave =
        ui.CreateFromTemplate("WaveSettings", nullptr, [](WindowHandle, const Event&) { return false; });
    const std::vector<std::pair<int, std::vector<const char*>>> lists = {
        {ids::kSampleFrequencyList, {"8000", "11025", "22050", "44100"}},
        {ids::kBitsPerSampleList, {"8", "16"}},
        {ids::kTimeStretchList, {"20%", "30%", "40%", "50%", "100%", "150%", "200%"}},
        {ids::kFftSizeList, {"256", "512", "1024", "2048"}},
        {ids::kPassesPerStepList, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                   "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}},
    };
    // One index per list above, in the same order, counted from 0: 22050, 8, "50%", 512 and "3". A
    // list added above needs an entry here, or the loop reads past the end.
    const int selected[] = {2, 0, 3, 1, 2};
    for (size_t i = 0; i < lists.size(); ++i) {
        for (const char* entry : lists[i].second) ui.ListAppend(wave, lists[i].first, entry);
        ui.ListSelect(wave, lists[i].first, selected[i]);
    }
    ui.SetCheck(wave, ids::kStudioEngineRadio, true);
    ui.SetCheck(wave, ids::kClimbCheckBox, true);
    ui.ShowWindow(wave);
    Save(hooks.TopLevel(wave), "wave_settings.png");
    ui.DestroyWindow(wave);

    WindowHandle progress =
        ui.CreateFromTemplate("StatusDlg", nullptr, [](WindowHandle, const Event&) { return false; });
    ui.SetText(progress, ids::kProgressText, "37 % left!");
    // The window is saved without a ShowWindow call, since QWidget::grab also renders a widget
    // that is hidden.
    Save(hooks.TopLevel(progress), "progress_window.png");
    ui.DestroyWindow(progress);
}

}  // namespace
