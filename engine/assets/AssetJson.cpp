/*
 * Takes JSON text to a checked document, and single values of that document to C++ types. `read`
 * checks in a fixed order: the byte count, a scan of the raw text for nesting, the parse, then a
 * walk over the result for numbers that are not finite. It returns failure as an `engine::Error`.
 * The helpers after it work on parsed values and throw `AssetJson::Error` instead, so a caller
 * outside `readWith` has to catch that itself.
 */
#include "engine/assets/AssetJson.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>

namespace engine {

using json = nlohmann::ordered_json;

namespace {
// A value as error texts show it: at most 60 characters.
std::string brief(const json& value) {
    // Arrays and objects are summed up before `dump` is reached, so a large one is not written out
    // just for an error text.
    if (value.is_array()) return fmt::format("an array of {} values", value.size());
    if (value.is_object()) return "an object";
    std::string s = value.dump();
    return s.size() <= 60 ? s : s.substr(0, 57) + "...";
}
}  // namespace

int AssetJson::depthOf(std::string_view text) {
    // Counts brackets without parsing: `[{"a":"]"}]` gives 2, because the bracket inside the
    // string is skipped.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so the quote in `\"` does not end
            // the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if (c == ']' || c == '}') {
            // A stray closing bracket must not take the count below zero, or it would hide the
            // depth of what follows.
            if (depth > 0) --depth;
        }
    }
    return deepest;
}

namespace {
// The path of the first number that is not finite (1e400 reads as infinity), or nothing.
std::optional<std::string> nonFinite(const json& value, const std::string& path) {
    if (value.is_number_float()) {
        if (!std::isfinite(value.get<double>())) return path.empty() ? std::string("the document") : path;
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            // `path` grows on the way down, giving texts such as `layers[2].scale`. The recursion
            // is bounded because `read` has already refused deep nesting.
            if (auto at = nonFinite(value[i], fmt::format("{}[{}]", path, i))) return at;
        }
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (auto at = nonFinite(it.value(), path.empty() ? it.key() : path + "." + it.key())) return at;
        }
    }
    return std::nullopt;
}
}  // namespace

Result<json> AssetJson::read(std::string_view text, std::string document) {
    if (text.size() > kMaxBytes) {
        return engine::Error(document, fmt::format("the document is {} bytes, more than the {} allowed", text.size(), kMaxBytes));
    }
    // Exactly `kMaxDepth` levels still pass. This has to come before the parse and the recursive
    // walk in `nonFinite`.
    if (depthOf(text) > kMaxDepth) return engine::Error(document, fmt::format("the document nests deeper than {} levels", kMaxDepth));
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        // e.what() reads "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
        std::string what = e.what();
        // Cutting after the first "] " drops the library's exception tag and keeps the line and
        // column.
        auto at = what.find("] ");
        return engine::Error(document, "not valid JSON: " + (at == std::string::npos ? what : what.substr(at + 2)));
    }
    if (auto at = nonFinite(doc, {})) return engine::Error(document, *at + ": the number is out of range");
    return doc;
}

float AssetJson::number(const json& value, const std::string& where) {
    if (!value.is_number()) throw Error(fmt::format("{}: expected a number, got {}", where, brief(value)));
    double d = value.get<double>();
    // The bound lies just under the largest float, about 3.4e38, so the cast below cannot
    // overflow; 3.2e38 is refused too.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) throw Error(fmt::format("{}: the number is out of range", where));
    return static_cast<float>(d);
}

std::vector<float> AssetJson::numbers(const json& value, std::size_t n, const std::string& where) {
    if (!value.is_array() || value.size() != n) {
        throw Error(fmt::format("{}: expected an array of {} numbers, got {}", where, n,
                                brief(value)));
    }
    std::vector<float> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(number(value[i], fmt::format("{}[{}]", where, i)));
    return out;
}

std::string AssetJson::text(const json& value, const std::string& where, bool allowEmpty) {
    if (!value.is_string()) throw Error(fmt::format("{}: expected text, got {}", where, brief(value)));
    std::string s = value.get<std::string>();
    if (s.empty() && !allowEmpty) throw Error(where + ": must not be empty");
    return s;
}

const json& AssetJson::object(const json& value, std::initializer_list<const char*> allowed, const std::string& where) {
    if (!value.is_object()) throw Error(fmt::format("{}: expected an object", where));
    // Only unknown keys are caught here; a missing key passes and is left to the caller.
    for (auto it = value.begin(); it != value.end(); ++it) {
        bool known = false;
        for (const char* a : allowed) known = known || it.key() == a;
        if (!known) throw Error(fmt::format("{}: unknown key \"{}\"", where, it.key()));
    }
    return value;
}

const json& AssetJson::array(const json& value, const std::string& where) {
    if (!value.is_array()) throw Error(fmt::format("{}: expected an array", where));
    return value;
}

}  // namespace engine
