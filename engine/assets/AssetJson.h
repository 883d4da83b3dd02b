#pragma once
// The engine's one JSON reader, for every JSON document the system reads (scene files, object
// templates, deployment settings, update documents, pack manifests, asset descriptions):
// bounded in size and nesting before anything is parsed, so a hostile document can neither
// exhaust memory nor the stack; every number finite; and small helpers that turn values into
// numbers with an error that says where the document went wrong.
//
// Documents are read as nlohmann::ordered_json: members keep the order they were written in,
// which matters wherever that order is seen (field overrides applied in order, settings and
// documents written back).
#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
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

    // The parsed document, or an error whose `where` is `document` (the file or what the text
    // is) and whose `why` says where in the text and what is wrong: text that is too large,
    // nested too deeply, not JSON, or holding a number out of range.
    static Result<nlohmann::ordered_json> read(std::string_view text, std::string document = {});
    // Reads `text` and makes something of the document with `make`, which may throw
    // AssetJson::Error (the helpers below do): what it made, or the error.
    template <class Make>
    static auto readWith(std::string_view text, Make&& make)
        -> Result<std::invoke_result_t<Make&, const nlohmann::ordered_json&>> {
        auto doc = read(text);
        if (!doc) return doc.error();
        try {
            return make(*doc);
        } catch (const Error& e) {
            return engine::Error::because(e.what());
        }
    }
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
