#pragma once
// Reading the JSON documents of assets (materials, meshes, animator controllers, sprite
// descriptions, pack manifests): bounded in size and nesting before anything is parsed, so a
// hostile document can neither exhaust memory nor the stack, and small helpers that turn
// values into numbers with an error that says where the document went wrong.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace engine {

class AssetJson {
public:
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
    static constexpr int kMaxDepth = 128;

    // Thrown by the helpers below; the text says where and what was expected.
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The parsed document; nullopt with `error` set for text that is too large, nested too
    // deeply or not JSON.
    static std::optional<nlohmann::ordered_json> parse(std::string_view text, std::string* error);
    // The same as one result: the document, or an Error whose `where` is `file` and whose
    // `why` says what is wrong and where in the text ("not valid JSON: ... at line 3, column 7").
    static Result<nlohmann::ordered_json> read(std::string_view text, const std::string& file);
    // The deepest nesting of arrays and objects in `text` (strings are skipped).
    static int depthOf(std::string_view text);

    // `n` numbers from an array of exactly `n` numbers.
    static std::vector<float> numbers(const nlohmann::ordered_json& value, std::size_t n, const std::string& where);
    static float number(const nlohmann::ordered_json& value, const std::string& where);
    static std::string text(const nlohmann::ordered_json& value, const std::string& where, bool allowEmpty = false);
    // The object itself; throws when it is not an object or has a key outside `allowed`.
    static const nlohmann::ordered_json& object(const nlohmann::ordered_json& value, std::initializer_list<const char*> allowed,
                                        const std::string& where);
    static const nlohmann::ordered_json& array(const nlohmann::ordered_json& value, const std::string& where);
};

}  // namespace engine
