#pragma once
// How an update request ended (UpdateResourceManager::SelectUpdate and the start-up update):
// what its callback receives, set by set.
#include <algorithm>
#include <string>
#include <vector>

#include "clientframe/update/UpdateState.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateOutcome {
    // One requested set, in the order they were asked for.
    struct Set {
        std::string key;
        bool ran = false;     // a run was started for it
        engine::Status run;   // how it ended: fine when no run was needed or the run completed
                              // the set; the reason when it failed or could not start
        UpdateState state = UpdateState::None;  // the set's state once its update was over
    };
    std::vector<Set> sets;

    // Every set that needed a run got one that completed it.
    bool ok() const {
        return std::all_of(sets.begin(), sets.end(), [](const Set& s) { return s.run.ok(); });
    }
    // The first set whose update failed, or nullptr.
    const Set* firstFailure() const {
        auto it = std::find_if(sets.begin(), sets.end(), [](const Set& s) { return !s.run.ok(); });
        return it == sets.end() ? nullptr : &*it;
    }
    // Every set is installed (Update or Normal) now: what is there can be loaded, also when a
    // run to bring it up to date failed.
    bool installed() const {
        return std::all_of(sets.begin(), sets.end(),
                           [](const Set& s) { return s.state == UpdateState::Update || s.state == UpdateState::Normal; });
    }
};

}  // namespace Com::Ostrel::OstrelClientFrame
