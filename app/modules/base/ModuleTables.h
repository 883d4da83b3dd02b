#pragma once
// What every module's table set does the same way: its builders run under one guard (a
// structural error is logged as "装载表数据出错，检查XML数据表结构存在问题{0}" with the error, and
// the dictionaries keep what was built before it), and a row is looked up in a dictionary
// that may not be built yet.
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

void guardTableLoad(const std::function<void()>& build);

// The row under `key`, or nullptr (no such row, or the dictionary not built).
template <class K, class T>
std::shared_ptr<T> rowOf(const std::optional<engine::OrderedMap<K, std::shared_ptr<T>>>& dictionary, const K& key) {
    if (!dictionary) return nullptr;
    const auto* row = dictionary->get(key);
    return row ? *row : nullptr;
}

}  // namespace Com::Ostrel::App
