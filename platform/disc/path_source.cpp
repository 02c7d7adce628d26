#include "platform/disc/path_source.h"

namespace platform::disc {

std::unique_ptr<DiscSource> OpenPathSource(const std::string&, std::string* reason) {
    *reason = "not a source this build reads";
    return nullptr;
}

std::unique_ptr<DiscSource> OpenFirstDrive() { return nullptr; }

}  // namespace platform::disc
