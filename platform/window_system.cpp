#include "platform/window_system.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
WindowSystem* installed = nullptr;
}

void InstallWindowSystem(WindowSystem* system) { installed = system; }

WindowSystem& Ui() {
    if (!installed) {
        std::fputs("lentaro: no window system installed\n", stderr);
        std::abort();
    }
    return *installed;
}

}  // namespace platform
