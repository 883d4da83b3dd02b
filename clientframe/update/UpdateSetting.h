#pragma once
// The packaged "updatesetting.json": the app package's version and the full address of the
// update configuration on the content server.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateSetting {
    std::optional<std::string> Version;
    std::optional<std::string> ConfigPath;

    // Reads a JSON object; an absent member stays absent. Raises nlohmann::json's error for
    // something that is not an object or a member that is not text.
    static UpdateSetting FromJson(const nlohmann::json& j);
};

}  // namespace Com::Ostrel::OstrelClientFrame
