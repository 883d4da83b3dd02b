#pragma once
// The version document of one update set: its version and the base address of its files on
// the content server. Version v of the set lies under ResourceServer + "V" + v + "/".
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateTarget {
    std::optional<std::string> Version;
    std::optional<std::string> ResourceServer;

    // Reads a JSON object; an absent member stays absent. Raises nlohmann::json's error for
    // something that is not an object or a member that is not text.
    static UpdateTarget FromJson(const nlohmann::json& j);
    // The compact JSON object with Version, then ResourceServer (absent members left out).
    std::string ToJson() const;
};

}  // namespace Com::Ostrel::OstrelClientFrame
