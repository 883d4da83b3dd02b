/*
 * Checks at compile time that the primary pointer's id is negative.
 */
#include "engine/ui/PointerEventData.h"

namespace engine {

static_assert(PointerEventData::kPrimaryPointerId < 0, "touch finger ids are 0 and up");

}  // namespace engine
