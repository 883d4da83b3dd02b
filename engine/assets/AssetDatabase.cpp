/*
 * Keeps a chain of shared resolvers, asked from newest to oldest until one answers, and a
 * process-wide pointer, not owning, to the database in use.
 */
#include "engine/assets/AssetDatabase.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

namespace {
AssetDatabase* currentDb = nullptr;
}

AssetDatabase::AssetDatabase() = default;
AssetDatabase::~AssetDatabase() {
    // Cleared only when it points here, so destroying an older database leaves a newer current one
    // in place.
    if (currentDb == this) currentDb = nullptr;
}

AssetDatabase& AssetDatabase::current() {
    if (!currentDb) throw std::logic_error("no asset database is current: create an engine::Engine first");
    return *currentDb;
}
bool AssetDatabase::hasCurrent() { return currentDb != nullptr; }
void AssetDatabase::setCurrent(AssetDatabase* db) { currentDb = db; }

void AssetDatabase::addResolver(std::shared_ptr<AssetResolver> resolver) {
    if (resolver) resolvers_.push_back(std::move(resolver));
}

void AssetDatabase::removeResolver(const AssetResolver* resolver) {
    // Compares by address and removes every entry for that resolver, even if it was added twice.
    std::erase_if(resolvers_, [&](const std::shared_ptr<AssetResolver>& r) { return r.get() == resolver; });
}

std::shared_ptr<Asset> AssetDatabase::resolve(std::string_view kind, std::string_view name) const {
    if (name.empty()) return nullptr;
    for (auto it = resolvers_.rbegin(); it != resolvers_.rend(); ++it) {
        if (auto a = (*it)->resolveAsset(kind, name)) return a;
    }
    return nullptr;
}

}  // namespace engine
