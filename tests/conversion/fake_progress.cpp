/*
 * Replaces the progress window with functions that note their calls in one process-wide record,
 * reached through Progress(), and that press Cancel by setting a global flag.
 */
#include "tests/conversion/fake_progress.h"

#include "shell/progress_window.h"

bool progressCancelled = false;

namespace {
FakeProgress state;
int fakeWindow;  // any distinct address stands for the window
}

FakeProgress& Progress() { return state; }

platform::WindowHandle OpenProgressWindow(const char* text) {
    ++state.opened;
    if (state.keepTexts) state.openText = text;
    progressCancelled = false;
    return reinterpret_cast<platform::WindowHandle>(&fakeWindow);
}

void SetProgressText(platform::WindowHandle, const char* text) {
    ++state.updateCount;
    if (state.keepTexts) state.updates.emplace_back(text);
    // Counting starts at 1, so a cancelOnUpdate of 0 never matches.
    if (state.cancelOnUpdate == state.updateCount) progressCancelled = true;
}

void CloseProgressWindow(platform::WindowHandle) { ++state.closed; }
