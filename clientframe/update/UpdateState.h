#pragma once
// The state of one update set as the version check sees it. The lowest bit is set exactly
// for the states that need a download; there is no value 2.
#include <cstdint>

namespace Com::Ostrel::OstrelClientFrame {

enum class UpdateState : std::int32_t {
    None = 0,    // not an update set, or no answer yet
    UnLoad = 1,  // offered by the server, no local version
    Update = 3,  // local and server versions differ
    Normal = 4,  // local and server versions are the same
};

}  // namespace Com::Ostrel::OstrelClientFrame
