#pragma once
// A watcher of one number against named nodes (id to value): it tells when the value enters a
// node's band (the node's value ± Interval) and leaves it again, and in which segment between
// two nodes (in ascending id; the last segment ends at 1) it lies, with its place in that
// segment (ratio, 0 to 1). Setting MyValue to a value other than the current one runs, in
// order, ValueChangeHandler, the band check and the segment check; the value is kept in
// every case. Part of the dinosaur code; no screen uses it.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/core/OrderedMap.h"

namespace Com::Ostrel::App {

class ListenFloatValue {
public:
    std::function<void(float)> ValueChangeHandler;
    std::function<void(int)> EnterValueHandler;
    std::function<void()> ExitValueHandler;
    std::function<void(int)> EnterLastValueHandler;

    float myValue = 0.0f;
    // Node id to node value; absent: nothing to compare with ("所比较的字典为空").
    std::optional<engine::OrderedMap<int, float>> valueNumbers;
    // The node whose band holds the value; -1 when none.
    int currentEnterNode = -1;
    // Half the width of a node's band.
    float Interval = 0.0f;
    // The value's place in its segment.
    float ratio = 0.0f;

    float MyValue() const { return myValue; }
    void MyValue(float value);

private:
    void checkBands(float value);
    void checkSegments(float value);
};

}  // namespace Com::Ostrel::App
