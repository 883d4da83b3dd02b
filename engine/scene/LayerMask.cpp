/*
 * Keeps one table of 32 layer names shared by the whole process, where the index is the layer
 * number and an empty string marks a layer without a name.
 */
#include "engine/scene/LayerMask.h"

#include <array>
#include <cstdint>

namespace engine {

namespace {

std::array<std::string, 32>& names() {
    static std::array<std::string, 32> table = [] {
        std::array<std::string, 32> t;
        t[0] = "Default";
        t[1] = "TransparentFX";
        t[2] = "Ignore Raycast";
        t[4] = "Water";
        t[5] = "UI";
        return t;
    }();
    return table;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so without this check an empty name would match layer 3.
    if (name.empty()) return -1;
    const auto& t = names();
    for (int i = 0; i < 32; ++i) {
        if (t[static_cast<std::size_t>(i)] == name) return i;
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer > 31) return {};
    return names()[static_cast<std::size_t>(layer)];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> layerNames) {
    std::uint32_t mask = 0;
    for (std::string_view n : layerNames) {
        const int layer = NameToLayer(n);
        // The unsigned 1 lets layer 31 reach the top bit. "Default" and "UI" together give 1 | 32
        // = 33.
        if (layer >= 0) mask |= 1u << layer;
    }
    return static_cast<int>(mask);
}

bool LayerMask::define(int layer, std::string name) {
    if (layer < 8 || layer > 31 || name.empty()) return false;
    const int taken = NameToLayer(name);
    // Repeating a layer's own name succeeds, and a new name replaces its old one.
    if (taken >= 0 && taken != layer) return false;
    names()[static_cast<std::size_t>(layer)] = std::move(name);
    return true;
}

}  // namespace engine
