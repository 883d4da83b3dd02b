#pragma once
// The chain of asset resolvers of the running engine. Templates resolve their asset
// references through it: the most recently added resolver is asked first.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/assets/AssetResolver.h"

namespace engine {

class AssetDatabase {
public:
    AssetDatabase();
    ~AssetDatabase();

    static AssetDatabase& current();
    static bool hasCurrent();
    static void setCurrent(AssetDatabase* db);

    void addResolver(std::shared_ptr<AssetResolver> resolver);
    void removeResolver(const AssetResolver* resolver);
    std::shared_ptr<Asset> resolve(std::string_view kind, std::string_view name) const;

    template <class T>
    std::shared_ptr<T> resolveAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(resolve(T::kKind, name));
    }

private:
    std::vector<std::shared_ptr<AssetResolver>> resolvers_;
};

}  // namespace engine
