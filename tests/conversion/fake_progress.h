// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A progress window that records what the job shows, for the conversion tests.
#include <string>
#include <vector>

#include "conversion/progress_window.h"

class FakeProgress final : public conversion::ProgressWindow {
public:
    int opened = 0;
    int closed = 0;
    std::string openText;
    std::vector<std::string> updates;
    int cancelOnUpdate = 0;  // 1-based; 0: never press Cancel
    int updateCount = 0;
    bool keepTexts = true;   // off: record nothing that allocates
    void (*onUpdate)(void* context) = nullptr;  // called at each update, after it is counted
    void* onUpdateContext = nullptr;

    void OpenProgressWindow(const char* text) override {
        ++opened;
        if (keepTexts) openText = text;
        progressCancelled = false;
    }
    void SetProgressText(const char* text) override {
        ++updateCount;
        if (keepTexts) updates.emplace_back(text);
        if (cancelOnUpdate == updateCount) progressCancelled = true;
        if (onUpdate) onUpdate(onUpdateContext);
    }
    bool Cancelled() const override { return progressCancelled; }
    void CloseProgressWindow() override { ++closed; }

private:
    bool progressCancelled = false;
};
