#pragma once
// Registers the AR area's component classes for scene files and templates.
namespace engine {
class TypeRegistry;
}

namespace engine::ar {
void registerArTypes(TypeRegistry& registry);
}
