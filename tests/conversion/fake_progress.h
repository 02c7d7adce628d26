#pragma once
// A progress window that records what the job shows, for the conversion tests.
#include <string>
#include <vector>

struct FakeProgress {
    int opened = 0;
    int closed = 0;
    std::string openText;
    std::vector<std::string> updates;
    int cancelOnUpdate = 0;  // 1-based; 0: never press Cancel
    int updateCount = 0;
    bool keepTexts = true;   // off: record nothing that allocates
};

// Reset before every test that runs the job.
FakeProgress& Progress();
