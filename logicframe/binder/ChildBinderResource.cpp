/*
 * Loads the asset packs that belong to a key and tells callers when that is over, without starting
 * a second load for a key that is loading or loaded. In LoadState no entry means not loaded, false
 * means under way and true means done. Callbacks that arrive during a load wait in waiting_ until
 * it ends.
 */
#include "logicframe/binder/ChildBinderResource.h"

#include "engine/core/Log.h"
#include "logicframe/binder/GameResources.h"
#include "logicframe/catalog/DisplayinfoTable.h"

namespace Com::Ostrel::WebARLogicFrame {

void ChildBinderResource::StartLoadAssetArrayForKey(const std::string& key, KeyCallBack LoadOverCallBack) {
    const auto* record = DisplayinfoTable::BinderNameTable.get(key);
    if (!record || !*record) {
        engine::Log::Error("StartLoadAssetArrayForKey: no display info is named \"{0}\"", key);
        // Called even for an unknown key, so a caller waiting on it can go on.
        if (LoadOverCallBack) LoadOverCallBack(key);
        return;
    }
    if (!(*record)->BinderRespack) {
        if (LoadOverCallBack) LoadOverCallBack(key);
        return;
    }
    StartLoadAssetArray(key, *(*record)->BinderRespack, std::move(LoadOverCallBack));
}

void ChildBinderResource::StartLoadAssetArray(const std::string& key, const std::vector<std::string>& abnames,
                                              KeyCallBack LoadOverCallBack) {
    // Only the key decides: a repeated call's abnames are not compared with the first call's.
    if (const bool* state = LoadState.get(key)) {
        if (*state) {
            if (LoadOverCallBack) LoadOverCallBack(key);
        } else if (LoadOverCallBack) {
            waiting_[key].push_back(std::move(LoadOverCallBack));
        }
        return;
    }
    GameResources* res = GameResources::instance.get();
    if (!res) {
        engine::Log::Error("StartLoadAssetArray(\"{0}\"): there is no resource manager", key);
        if (LoadOverCallBack) LoadOverCallBack(key);
        return;
    }
    // State and callback are stored before the load starts, so they are in place even if it
    // completes within the call.
    LoadState.insert_or_assign(key, false);
    if (LoadOverCallBack) waiting_[key].push_back(std::move(LoadOverCallBack));
    res->OtherLoadRes(
        [key] {
            GameResources* self = GameResources::instance.get();
            const bool failed = !self || !self->lastLoadFailures.empty();
            // Erasing the entry lets a later request try again. The callbacks run either way and
            // receive only the key.
            if (failed) LoadState.erase(key);
            else LoadState.insert_or_assign(key, true);
            std::vector<KeyCallBack> callbacks;
            // The list is moved out and its entry erased before any callback runs, so a callback
            // may request the same key again without disturbing this loop.
            if (auto* list = waiting_.get(key)) callbacks = std::move(*list);
            waiting_.erase(key);
            for (auto& cb : callbacks) cb(key);
        },
        {}, abnames, std::nullopt, std::nullopt, std::nullopt, {});
}

void ChildBinderResource::ResetForRun() {
    LoadState.clear();
    // Waiting callbacks are dropped without being called.
    waiting_.clear();
}

}  // namespace Com::Ostrel::WebARLogicFrame
