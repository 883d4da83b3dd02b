#pragma once
// The content update of update sets against the content server.
//
// The start-up update runs through StartUpdateHandle. Until the update itself is in place it
// finds nothing to update and continues at once, so the loading sequence around it is the
// one it will keep.
#include <functional>

#include "clientframe/resources/PreLoaderCallBack.h"

namespace Com::Ostrel::OstrelClientFrame {

class UpdateResourceManager {
public:
    // 1: update the start-up set whatever its state.
    inline static int MustUpdate = 0;

    // Moves a complete download cache into place, checks versions and updates the start-up
    // set "NormalRes" if needed, reporting progress to `preloader`; then calls `continuation`.
    static void StartUpdateHandle(std::function<void()> continuation, PreLoaderCallBack preloader);
};

}  // namespace Com::Ostrel::OstrelClientFrame
