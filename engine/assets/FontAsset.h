#pragma once
// A font: the TrueType or OpenType file's bytes, kept whole for the text renderer.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"
#include "engine/core/Result.h"

namespace engine {

class FontAsset : public Asset {
public:
    static constexpr std::string_view kKind = "font";

    FontAsset() = default;
    explicit FontAsset(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::string_view kind() const override { return kKind; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // The font, or an error for bytes that do not start like a TrueType, OpenType or font
    // collection file.
    static Result<std::shared_ptr<FontAsset>> decode(std::vector<std::uint8_t> bytes, std::string name);

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace engine
