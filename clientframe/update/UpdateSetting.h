#pragma once
// The packaged "updatesetting.json": the app package's version and the full address of the
// update configuration on the content server.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "clientframe/update/UpdateDocument.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateSetting {
    std::optional<std::string> Version;
    std::optional<std::string> ConfigPath;

    // Reads a JSON object; an absent member stays absent. Raises nlohmann::json's error for
    // something that is not an object or a member that is not text.
    static UpdateSetting FromJson(const nlohmann::ordered_json& j);
    // The document `text` of `file`, read through the engine's bounded JSON reader; the error
    // names the file and what is wrong with it.
    static engine::Result<UpdateSetting> Read(std::string_view text, const std::string& file) {
        return UpdateDocument::read<UpdateSetting>(text, file);
    }
};

}  // namespace Com::Ostrel::OstrelClientFrame
