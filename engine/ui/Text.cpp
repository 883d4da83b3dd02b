#include "engine/ui/Text.h"

namespace engine {

Text::Text() = default;

}  // namespace engine
