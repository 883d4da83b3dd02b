/*
 * Turns file bytes into an asset by matching the requested kind against each known one and passing
 * the bytes to that kind's own reader. The readers return their own types, which are widened to a
 * plain asset with errors passed on. Beside this stand the list of kinds, the extensions of each
 * and the rule for which kinds may stand in for each other. Nothing ties these together, so a new
 * kind has to be added to the list, the extension table and the decoding chain alike.
 */
#include "engine/assets/AssetDecoder.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "engine/assets/AnimatorController.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/FontAsset.h"
#include "engine/assets/Material.h"
#include "engine/assets/Mesh.h"
#include "engine/assets/ModelAsset.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/assets/VideoClip.h"

namespace engine {

namespace {

// Narrows the general lookup to textures: an asset of another type comes back as null. Without a
// lookup the result is an empty function, which must be tested before it is called. The lookup is
// captured by copy, so the returned function doesn't depend on the source staying alive.
TextureLookup textureLookup(const AssetDecoder::Source& source) {
    if (!source.lookup) return {};
    return [lookup = source.lookup](const std::string& name) {
        return std::dynamic_pointer_cast<Texture>(lookup(Texture::kKind, name));
    };
}

// Borrows the bytes without copying, so the view is good only while the vector lives unchanged.
std::string_view textOf(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A decoded asset of one kind as an asset.
template <class T>
Result<std::shared_ptr<Asset>> asAsset(Result<std::shared_ptr<T>> decoded) {
    if (!decoded) return decoded.error();
    return std::move(*decoded);
}



}  // namespace

const std::vector<std::string_view>& AssetDecoder::kinds() {
    static const std::vector<std::string_view> all = {ObjectTemplate::kKind, TextAsset::kKind,  Texture::kKind,
                                                      Sprite::kKind,         AudioClip::kKind,  VideoClip::kKind,
                                                      Material::kKind,       Mesh::kKind,       AnimatorController::kKind,
                                                      FontAsset::kKind,      ModelAsset::kKind};
    return all;
}

bool AssetDecoder::isKind(std::string_view kind) {
    const auto& all = kinds();
    return std::find(all.begin(), all.end(), kind) != all.end();
}

const std::vector<std::string>& AssetDecoder::extensions(std::string_view kind) {
    // The order within each list counts, as it is the order in which extensions are tried.
    static const std::map<std::string_view, std::vector<std::string>> byKind = {
        {ObjectTemplate::kKind, {".json", ".glb", ".gltf"}},
        {TextAsset::kKind, {".txt", ".json", ".xml"}},
        {Texture::kKind, {".png", ".jpg", ".jpeg"}},
        {Sprite::kKind, {".png", ".jpg", ".jpeg", ".json"}},
        {AudioClip::kKind, {".wav", ".ogg"}},
        {VideoClip::kKind, {".mp4", ".webm", ".mov", ".m4v"}},
        {Material::kKind, {".json"}},
        {Mesh::kKind, {".json"}},
        {AnimatorController::kKind, {".json"}},
        {FontAsset::kKind, {".ttf", ".otf", ".ttc"}},
        {ModelAsset::kKind, {".glb", ".gltf"}},
    };
    // A lasting empty list, so that an unknown kind can also be answered by reference.
    static const std::vector<std::string> none;
    auto it = byKind.find(kind);
    return it == byKind.end() ? none : it->second;
}

// Not symmetric: a stored model may be handed out as a template, but a stored template is refused
// as a model. Texture and sprite work both ways.
bool AssetDecoder::interchangeable(std::string_view stored, std::string_view requested) {
    if (stored == requested) return true;
    auto image = [](std::string_view k) { return k == Texture::kKind || k == Sprite::kKind; };
    if (stored == ModelAsset::kKind && requested == ObjectTemplate::kKind) return true;
    return image(stored) && image(requested);
}

Result<std::shared_ptr<Asset>> AssetDecoder::decode(std::string_view kind, std::vector<std::uint8_t> bytes,
                                                    const Source& source) {
    const std::string& name = source.name;
    if (kind == Texture::kKind) return asAsset(Texture::decode(bytes, name));
    if (kind == Sprite::kKind) {
        // The bytes decide here, not the extension: whatever isn't an image is read as a JSON
        // sprite description.
        if (!Texture::isImage(bytes)) return asAsset(Sprite::parse(textOf(bytes), name, textureLookup(source)));
        auto texture = Texture::decode(bytes, name);
        if (!texture) return texture.error();
        return std::shared_ptr<Asset>(Sprite::whole(std::move(*texture)));
    }
    if (kind == AudioClip::kKind) return asAsset(AudioClip::decode(std::move(bytes), name));
    if (kind == VideoClip::kKind) {
        // Stands in when the source has no fields, so the clip's maker is given a JSON object
        // either way.
        static const nlohmann::ordered_json noFields = nlohmann::ordered_json::object();
        return asAsset(VideoClip::make(std::move(bytes), source.fields ? *source.fields : noFields, source.format, name));
    }
    if (kind == Material::kKind) return asAsset(Material::parse(textOf(bytes), name, textureLookup(source)));
    if (kind == Mesh::kKind) return asAsset(Mesh::parse(textOf(bytes), name));
    if (kind == AnimatorController::kKind) return asAsset(AnimatorController::parse(textOf(bytes), name));
    if (kind == FontAsset::kKind) return asAsset(FontAsset::decode(std::move(bytes), name));
    if (kind == TextAsset::kKind) {
        // Copies the text, because the bytes are gone once this call returns.
        auto t = std::make_shared<TextAsset>(std::string(textOf(bytes)));
        t->name(name);
        return t;
    }
    // Must come before the plain template branch below, which would otherwise try to parse a
    // model's bytes as a JSON template.
    if (kind == ModelAsset::kKind || (kind == ObjectTemplate::kKind && ModelAsset::isModel(bytes, source.format))) {
        // Rebuilds a file name from the asset's name and format: "robot" with "glb" gives
        // "robot.glb", and with an empty format just "robot".
        auto model = ModelAsset::read(bytes, name, name + (source.format.empty() ? "" : "." + source.format), source.related);
        if (!model) return Error::because(model.error().why);
        return std::shared_ptr<Asset>(*model);
    }
    if (kind == ObjectTemplate::kKind) return asAsset(ObjectTemplate::parse(textOf(bytes), name));
    return Error::because(fmt::format("\"{}\" is not a kind of asset", kind));
}

}  // namespace engine
