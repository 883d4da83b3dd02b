// Insertion-ordered map: enumeration order under every kind of change, lookups staying in
// step with the order, and copies and moves keeping both.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/OrderedMap.h"

using engine::OrderedMap;

namespace {

using Pairs = std::vector<std::pair<std::string, int>>;

// Checks the map against plain vectors of pairs that hold the expected order. Iterating the map
// gives its sequence, and looking up each expected key by every lookup method shows that the index
// agrees with it. The last test makes the same random changes to a map and to a vector model,
// comparing the two at intervals.
template <class Map>
Pairs entries(const Map& m) {
    Pairs out;
    for (const auto& [k, v] : m) out.emplace_back(k, v);
    return out;
}

// Order and every lookup agree with `expected`.
void expectMatches(const OrderedMap<std::string, int>& m, const Pairs& expected) {
    // A failed fatal assertion leaves only this helper; the calling test carries on.
    ASSERT_EQ(entries(m), expected);
    ASSERT_EQ(m.size(), expected.size());
    for (const auto& [k, v] : expected) {
        ASSERT_TRUE(m.contains(k)) << k;
        ASSERT_EQ(m.at(k), v) << k;
        ASSERT_NE(m.get(k), nullptr) << k;
        ASSERT_EQ(m.find(k)->first, k);
    }
}

TEST(OrderedMapTest, EveryWayOfAddingKeepsFirstInsertionOrder) {
    // The repeated key keeps its first place but takes the later value, so zebra leads with 3.
    OrderedMap<std::string, int> m{{"zebra", 1}, {"apple", 2}, {"zebra", 3}};
    m["mango"] = 4;
    m.insert("kiwi", 5);
    m.insert_or_assign("banana", 6);
    expectMatches(m, {{"zebra", 3}, {"apple", 2}, {"mango", 4}, {"kiwi", 5}, {"banana", 6}});

    // Replacing a value in any way keeps its place; insert() never replaces.
    m["apple"] = 20;
    m.insert_or_assign("zebra", 30);
    EXPECT_FALSE(m.insert("kiwi", 50));
    m.at("banana") = 60;
    *m.get("mango") = 40;
    expectMatches(m, {{"zebra", 30}, {"apple", 20}, {"mango", 40}, {"kiwi", 5}, {"banana", 60}});
}

TEST(OrderedMapTest, EraseKeepsTheRestInOrderAndAReturningKeyGoesLast) {
    OrderedMap<std::string, int> m{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
    EXPECT_TRUE(m.erase("b"));
    EXPECT_FALSE(m.erase("b"));
    // The argument refers to the key inside the element being removed, so erase must not read it
    // once that element is gone.
    EXPECT_TRUE(m.erase(m.begin()->first)) << "erasing by the stored key itself";
    expectMatches(m, {{"c", 3}, {"d", 4}});
    m["a"] = 10;
    expectMatches(m, {{"c", 3}, {"d", 4}, {"a", 10}});
    EXPECT_FALSE(m.contains("b"));
    // Each lookup reports a missing key in its own way: get gives null, find gives end and at
    // throws.
    EXPECT_EQ(m.get("b"), nullptr);
    EXPECT_EQ(m.find("b"), m.end());
    EXPECT_THROW(m.at("b"), std::out_of_range);
}

TEST(OrderedMapTest, CopiesAndMovesKeepOrderAndIndependentLookups) {
    OrderedMap<std::string, int> original{{"q", 1}, {"w", 2}, {"e", 3}};
    const Pairs before = entries(original);

    OrderedMap<std::string, int> copy(original);
    OrderedMap<std::string, int> assigned{{"x", 9}};
    assigned = original;
    for (auto* m : {&copy, &assigned}) {
        expectMatches(*m, before);
        // One removal, one change in place and one addition, so a copy that shared its index with
        // the original would show it.
        m->erase("q");
        (*m)["w"] = 20;
        (*m)["r"] = 4;
        expectMatches(*m, {{"w", 20}, {"e", 3}, {"r", 4}});
    }
    expectMatches(original, before);  // untouched by changes to its copies

    OrderedMap<std::string, int> moved(std::move(copy));
    expectMatches(moved, {{"w", 20}, {"e", 3}, {"r", 4}});
    // The target already holds entries, and the move has to replace both its list and its index.
    assigned = std::move(moved);
    assigned.erase("e");  // the moved index must still point into the live list
    assigned["t"] = 5;
    expectMatches(assigned, {{"w", 20}, {"r", 4}, {"t", 5}});
}

TEST(OrderedMapTest, RandomChangesAgreeWithASimpleModel) {
    // Many keys so that hash order is certain to differ from insertion order.
    std::mt19937 rng(12345);
    OrderedMap<std::string, int> m;
    Pairs model;
    // Gives the key's place in the model by linear search, or end when it is absent.
    auto at = [&](const std::string& k) {
        return std::find_if(model.begin(), model.end(), [&](const auto& p) { return p.first == k; });
    };
    for (int step = 0; step < 3000; ++step) {
        // 3000 steps over 200 keys visit each key about 15 times, so keys are often replaced,
        // erased and added again.
        std::string key = "k" + std::to_string(rng() % 200);
        int value = step;
        // Looked up before the change, so it tells whether the key was present beforehand.
        auto it = at(key);
        switch (rng() % 4) {
            case 0:
                // insert must succeed exactly when the key is absent, and the model keeps its old
                // value otherwise.
                EXPECT_EQ(m.insert(key, value), it == model.end());
                if (it == model.end()) model.emplace_back(key, value);
                break;
            case 1:
                m.insert_or_assign(key, value);
                if (it == model.end()) model.emplace_back(key, value);
                else it->second = value;
                break;
            case 2:
                m[key] = value;
                if (it == model.end()) model.emplace_back(key, value);
                else it->second = value;
                break;
            case 3:
                EXPECT_EQ(m.erase(key), it != model.end());
                if (it != model.end()) model.erase(it);
                break;
        }
        // True at steps 99, 199 and so on up to 2999, which makes 30 full comparisons.
        if (step % 100 == 99) {
            OrderedMap<std::string, int> copy = m;
            expectMatches(m, model);
            expectMatches(copy, model);
        }
    }
    // Guards against a run in which the map stayed too small to prove much.
    ASSERT_GT(model.size(), 50u);
}

}  // namespace
