#pragma once
// The trigger point the magnifier reported last, read by the bones box's controller when the
// magnifier's "point" message arrives.
#include <string>

namespace Com::Ostrel::App {

class MagnifierTriggerName {
public:
    inline static std::string triggerName;
};

}  // namespace Com::Ostrel::App
