#pragma once
// Loads the extra packs that one display info names, once per key.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::WebARLogicFrame {

class ChildBinderResource {
public:
    using KeyCallBack = std::function<void(const std::string&)>;

    // Key to flag: false while that key's packs are loading, true once loaded.
    inline static engine::OrderedMap<std::string, bool> LoadState;

    // The packs of the display info named `key` (BinderNameTable); a key without a display
    // info or without a pack list has nothing to load and calls back at once (an unknown key
    // with an error line).
    static void StartLoadAssetArrayForKey(const std::string& key, KeyCallBack LoadOverCallBack);
    // Loads `abnames` once per key, then LoadOverCallBack(key). A request for a key whose
    // packs are loading is answered when they are done; one for a loaded key at once. When
    // some pack failed the key is forgotten, so that a later request tries again.
    static void StartLoadAssetArray(const std::string& key, const std::vector<std::string>& abnames,
                                    KeyCallBack LoadOverCallBack);

    static void ResetForRun();

private:
    // Callbacks waiting for a key's packs.
    inline static engine::OrderedMap<std::string, std::vector<KeyCallBack>> waiting_;
};

}  // namespace Com::Ostrel::WebARLogicFrame
