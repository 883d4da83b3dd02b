#pragma once
// Registers the drawing components (renderers, lights) with their field tables.
namespace engine {
class TypeRegistry;
void registerRenderTypes(TypeRegistry& registry);
}  // namespace engine
