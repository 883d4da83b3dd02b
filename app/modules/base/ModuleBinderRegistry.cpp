#include "app/modules/base/ModuleBinderRegistry.h"

namespace Com::Ostrel::App {

engine::OrderedMap<std::string, ModuleBinder>& ModuleBinderRegistry::binders() {
    static engine::OrderedMap<std::string, ModuleBinder> all;
    return all;
}

void ModuleBinderRegistry::Register(const std::string& binderName, ModuleBinder binder) {
    binders().insert_or_assign(binderName, std::move(binder));
}

const ModuleBinder* ModuleBinderRegistry::Find(const std::string& binderName) { return binders().get(binderName); }

}  // namespace Com::Ostrel::App
