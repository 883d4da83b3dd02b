#pragma once
// Layer names and masks. A scene object's layer is a number from 0 to 31; a camera's culling
// mask has bit n set for each layer n it draws. Layers 0 "Default", 1 "TransparentFX",
// 2 "Ignore Raycast", 4 "Water" and 5 "UI" are built in; a project names the others
// (define) before its content uses them.
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class LayerMask {
public:
    // The layer of a name; -1 for a name no layer has.
    static int NameToLayer(std::string_view name);
    // The name of a layer; empty for one without a name (or a number outside 0..31).
    static std::string LayerToName(int layer);
    // The mask of the named layers (names without a layer add nothing).
    static int GetMask(std::initializer_list<std::string_view> names);
    // Names a layer (8 to 31; false and nothing changes otherwise, or when the name is taken
    // by another layer or is empty).
    static bool define(int layer, std::string name);
};

}  // namespace engine
