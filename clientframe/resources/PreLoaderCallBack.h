#pragma once
// The progress and index callbacks shared by load sequences and their listeners.
//   progress: (message template with "{0}", items done, items in total, fraction of the
//              current item 0 to 1)
//   index:    (count, 0-based index)
#include <string>

#include "engine/core/Action.h"

namespace Com::Ostrel::OstrelClientFrame {

using PreLoaderCallBack = engine::Action<const std::string&, int, int, float>;
using IndexCallBack = engine::Action<int, int>;

}  // namespace Com::Ostrel::OstrelClientFrame
