#pragma once
// The version document of one update set: its version and the base address of its files on
// the content server. Version v of the set lies under ResourceServer + "V" + v + "/".
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "clientframe/update/UpdateDocument.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateTarget {
    std::optional<std::string> Version;
    std::optional<std::string> ResourceServer;

    // Reads a JSON object; an absent member stays absent. Raises nlohmann::json's error for
    // something that is not an object or a member that is not text.
    static UpdateTarget FromJson(const nlohmann::ordered_json& j);
    // The document `text` of `file`, read through the engine's bounded JSON reader; the error
    // names the file and what is wrong with it.
    static engine::Result<UpdateTarget> Read(std::string_view text, const std::string& file) {
        return UpdateDocument::read<UpdateTarget>(text, file);
    }
    // The compact JSON object with Version, then ResourceServer (absent members left out).
    std::string ToJson() const;
};

}  // namespace Com::Ostrel::OstrelClientFrame
