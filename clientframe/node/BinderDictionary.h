#pragma once
// A two-way map: every key is bound to one value and every value to one key.
#include <fmt/format.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::OstrelClientFrame {

template <class K, class V>
class BinderDictionary {
public:
    engine::OrderedMap<K, V> keyDic;
    engine::OrderedMap<V, K> valueDic;

    // Binds key to value. Does nothing when the key is bound; a value already bound to
    // another key is left bound to it (rebind with Set), so both maps stay mirror images.
    void Add(const K& key, const V& value) {
        if (keyDic.contains(key) || valueDic.contains(value)) return;
        keyDic.insert(key, value);
        valueDic.insert(value, key);
    }
    // Binds key to value, first removing whatever pair either of them was in.
    void Set(const K& key, const V& value) {
        RemoveKey(key);
        RemoveValue(value);
        Add(key, value);
    }
    // std::out_of_range for an absent key or value.
    const V& GetValue(const K& key) const { return keyDic.at(key); }
    const K& GetKey(const V& value) const { return valueDic.at(value); }
    void RemoveKey(const K& key) {
        if (const V* v = keyDic.get(key)) {
            V value = *v;
            keyDic.erase(key);
            valueDic.erase(value);
        }
    }
    void RemoveValue(const V& value) {
        if (const K* k = valueDic.get(value)) {
            K key = *k;
            valueDic.erase(value);
            keyDic.erase(key);
        }
    }
    bool ContainsKey(const K& key) const { return keyDic.contains(key); }
    bool ContainsValue(const V& value) const { return valueDic.contains(value); }

    void DebugDic() const {
        std::string text;
        for (const auto& [k, v] : keyDic) text += fmt::format("(key:{0},value:{1})", k, v);
        text += "\n";
        for (const auto& [v, k] : valueDic) text += fmt::format("(key:{0},value:{1})", v, k);
        engine::Log::Info(text);
    }
};

}  // namespace Com::Ostrel::OstrelClientFrame
