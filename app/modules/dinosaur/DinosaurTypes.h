#pragma once
// The dinosaur module's classes in the type registry (components by name for templates and
// the living boxes' behaviours, the table records), its layer "Map" (8), and its module of
// the stand-alone scene.
namespace engine {
class TypeRegistry;
}

namespace Com::Ostrel::App {

inline constexpr int kMapLayer = 8;

void registerDinosaurTypes(engine::TypeRegistry& r);

}  // namespace Com::Ostrel::App
