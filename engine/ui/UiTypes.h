#pragma once
// Registers the UI toolkit's component classes with the fields scene files and templates set.
namespace engine {
class TypeRegistry;
void registerUiTypes(TypeRegistry& registry);
}  // namespace engine
