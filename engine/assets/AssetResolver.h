#pragma once
// Finds assets by kind and name. Built-in resources are one resolver; resource packs plug
// in as further resolvers, asked before the built-in ones.
#include <memory>
#include <string_view>

#include "engine/core/Asset.h"

namespace engine {

class AssetResolver {
public:
    virtual ~AssetResolver() = default;
    // The asset, or nullptr when this resolver does not have it.
    virtual std::shared_ptr<Asset> resolveAsset(std::string_view kind, std::string_view name) = 0;
};

}  // namespace engine
