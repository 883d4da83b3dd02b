#pragma once
// What the update's JSON documents ("updatesetting.json", "updateconfig.json", the per-set
// "config.json") share: they are read through the engine's bounded JSON reader, must be
// objects, and carry text members; anything else is one error naming the document.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetJson.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame::UpdateDocument {

// Raises nlohmann::json's type error when `j` is not an object.
inline void requireObject(const nlohmann::ordered_json& j, const std::string& what) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, what + " must be a JSON object", &j);
}

// The text member `name`; absent when the object has none. Raises for a member that is not text.
inline std::optional<std::string> textMember(const nlohmann::ordered_json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end()) return std::nullopt;
    return it->template get<std::string>();
}

// requireObject, then each named text member into its field (absent ones stay absent).
inline void readTexts(const nlohmann::ordered_json& j, const std::string& what,
                      std::initializer_list<std::pair<const char*, std::optional<std::string>*>> members) {
    requireObject(j, what);
    for (const auto& [name, field] : members) *field = textMember(j, name);
}

// `Doc::FromJson` of the document `text` of `file`, or the error that says why it is not one.
template <class Doc>
engine::Result<Doc> read(std::string_view text, const std::string& file) {
    auto json = engine::AssetJson::read(text, file);
    if (!json) return json.error();
    try {
        return Doc::FromJson(*json);
    } catch (const nlohmann::json::exception& e) {
        const std::string what = e.what();
        const auto at = what.find("] ");
        return engine::Error(file, "not valid: " + (at == std::string::npos ? what : what.substr(at + 2)));
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame::UpdateDocument
