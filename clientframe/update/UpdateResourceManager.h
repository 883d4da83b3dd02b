#pragma once
// The content update of update sets against the content server.
//
// The start-up update runs through StartUpdateHandle. Until the update itself is in place it
// finds nothing to update and continues at once, so the loading sequence around it is the
// one it will keep.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clientframe/resources/PreLoaderCallBack.h"
#include "clientframe/update/UpdateState.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::OstrelClientFrame {

class UpdateResourceManager {
public:
    // 1: update the start-up set whatever its state.
    inline static int MustUpdate = 0;

    // The state of each update key, in update-path order, as the last completed version
    // check answered; absent until a check has completed. The version check fills it.
    inline static std::optional<engine::OrderedMap<std::string, UpdateState>> checkedStates;

    // Moves a complete download cache into place, checks versions and updates the start-up
    // set "NormalRes" if needed, reporting progress to `preloader`; then calls `continuation`.
    static void StartUpdateHandle(std::function<void()> continuation, PreLoaderCallBack preloader);

    // The state of one update key once a check has completed; None before (and for a key the
    // check does not know).
    static UpdateState CheckUpdateResource(const std::string& UpdateKey);

    // The update keys, in update-path order, that are not in `extRes` and are installed
    // (Update or Normal); empty before the first check.
    static std::vector<std::string> GetAllAbleBinderResource(const std::vector<std::string>& extRes);
};

}  // namespace Com::Ostrel::OstrelClientFrame
