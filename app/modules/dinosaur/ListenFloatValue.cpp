/*
 * Compares each new number with a set of node values and reports through whichever handlers are
 * set. A change goes first to the band check, which remembers the entered node between calls, then
 * to the segment check, which keeps no node.
 */
#include "app/modules/dinosaur/ListenFloatValue.h"

#include <algorithm>
#include <vector>

#include "engine/core/Log.h"

namespace Com::Ostrel::App {

void ListenFloatValue::MyValue(float value) {
    if (value != myValue) {
        if (ValueChangeHandler) ValueChangeHandler(value);
        checkBands(value);
        checkSegments(value);
    }
    // Stored last, so a handler that calls MyValue() still reads the previous number.
    myValue = value;
}

void ListenFloatValue::checkBands(float value) {
    if (!valueNumbers) {
        engine::Log::Error("所比较的字典为空");
        return;
    }
    for (const auto& [id, v] : *valueNumbers) {
        const bool inside = v - Interval <= value && value < v + Interval;
        if (inside && id != currentEnterNode) {
            currentEnterNode = id;
            if (EnterValueHandler) EnterValueHandler(id);
        } else if (!inside && id == currentEnterNode) {
            currentEnterNode = -1;
            if (ExitValueHandler) ExitValueHandler();
        }
    }
}

void ListenFloatValue::checkSegments(float value) {
    if (!valueNumbers) return;
    std::vector<int> ids;
    for (const auto& [id, v] : *valueNumbers) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const float from = valueNumbers->at(ids[i]);
        const float to = i + 1 < ids.size() ? valueNumbers->at(ids[i + 1]) : 1.0f;
        // With nodes 1 at 0.2 and 2 at 0.6, the value 0.5 lies in segment 1 and gives ratio 0.3 /
        // 0.4 = 0.75.
        if (from <= value && value < to) {
            if (EnterLastValueHandler) EnterLastValueHandler(ids[i]);
            ratio = (value - from) / (to - from);
        }
    }
}

}  // namespace Com::Ostrel::App
