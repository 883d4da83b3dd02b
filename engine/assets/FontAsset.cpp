#include "engine/assets/FontAsset.h"

#include <cstring>

namespace engine {

Result<std::shared_ptr<FontAsset>> FontAsset::decode(std::vector<std::uint8_t> bytes, std::string name) {
    // The first four bytes: 00 01 00 00 or "true" (TrueType), "OTTO" (OpenType with CFF
    // outlines), "ttcf" (a collection). A font's table directory alone takes 12 bytes.
    static constexpr std::uint8_t kTrueType[] = {0, 1, 0, 0};
    bool known = bytes.size() >= 12 && (std::memcmp(bytes.data(), kTrueType, 4) == 0 || std::memcmp(bytes.data(), "true", 4) == 0 ||
                                        std::memcmp(bytes.data(), "OTTO", 4) == 0 || std::memcmp(bytes.data(), "ttcf", 4) == 0);
    if (!known) return Error::because("not a TrueType or OpenType font");
    auto font = std::make_shared<FontAsset>(std::move(bytes));
    font->name(std::move(name));
    return font;
}

}  // namespace engine
