#pragma once
// Base of every named asset (templates, texts, textures, clips, materials, meshes...).
// Assets are shared values handed out by name and kept for the run; they are not scene
// objects and are held by std::shared_ptr.
#include <string>
#include <string_view>

namespace engine {

class Asset {
public:
    virtual ~Asset() = default;
    // The asset kind, e.g. "template", "text", "texture", "sprite", "audio", "video",
    // "material", "mesh", "animator", "font".
    virtual std::string_view kind() const = 0;

    const std::string& name() const { return name_; }
    void name(std::string value) { name_ = std::move(value); }

private:
    std::string name_;
};

// Plain text asset (the "text" kind).
class TextAsset : public Asset {
public:
    static constexpr std::string_view kKind = "text";
    explicit TextAsset(std::string content = {}) : text(std::move(content)) {}
    std::string_view kind() const override { return kKind; }
    std::string text;
};

}  // namespace engine
