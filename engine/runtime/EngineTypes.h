#pragma once
// Registers the engine's own component classes with their field tables.
namespace engine {
void registerEngineTypes();
}
