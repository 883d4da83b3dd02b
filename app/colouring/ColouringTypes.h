#pragma once
// Registers the colouring pages' classes: the components templates and scenes may name, with
// the fields they may set, and the table records.
namespace engine {
class TypeRegistry;
}

namespace Com::Ostrel::App {

void registerColouringTypes(engine::TypeRegistry& r);

}  // namespace Com::Ostrel::App
