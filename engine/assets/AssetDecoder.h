#pragma once
// Turns the bytes of a file into an asset of a kind, for resource packs and the built-in
// resources alike. The kinds and what each reads:
//
//   texture    PNG or JPEG                     sprite     PNG or JPEG (the whole image), or a
//   audio      WAV or Ogg                                 JSON sprite description (Sprite.h)
//   video      any container; its length from the source's fields ({ "length": seconds })
//   material   JSON (Material.h)               mesh       JSON (Mesh.h)
//   animator   JSON (AnimatorController.h)     font       TrueType or OpenType
//   text       UTF-8 text                      template   JSON object template (ObjectTemplate.h), or
//   model      glTF 2.0, .glb or .gltf                    a model (asked for as a template)
//              (ModelAsset.h)
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"

namespace engine {

class AssetDecoder {
public:
    // Finds another asset (the textures of materials and sprite descriptions).
    using Lookup = std::function<std::shared_ptr<Asset>(std::string_view kind, const std::string& name)>;

    struct Source {
        std::string name;     // the asset's name
        std::string format;   // the file's extension in lower case, without the dot ("png")
        const nlohmann::ordered_json* fields = nullptr;  // a manifest entry or side description
        Lookup lookup;
        // Reads a file beside the asset's own by a safe relative path (a .gltf's buffers and
        // images); empty where assets have no files beside them (resource packs).
        std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path)> related;
    };

    // Every kind, in a fixed order.
    static const std::vector<std::string_view>& kinds();
    static bool isKind(std::string_view kind);
    // The file extensions a kind is looked for under among the built-in resources, in the
    // order they are tried (".png", ".jpg", ".jpeg" for textures).
    static const std::vector<std::string>& extensions(std::string_view kind);
    // Whether an asset stored as `stored` may be handed out as `requested`: the same kind,
    // texture and sprite, which an image can be either of, or a model as a template.
    static bool interchangeable(std::string_view stored, std::string_view requested);

    // The asset, or an error saying why for bytes that are not an asset of `kind`.
    static Result<std::shared_ptr<Asset>> decode(std::string_view kind, std::vector<std::uint8_t> bytes, const Source& source);
};

}  // namespace engine
