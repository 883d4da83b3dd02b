#pragma once
// "updateconfig.json": where the version documents and files of the update sets lie on the
// content server, and which update keys there are. The two version dictionaries are filled
// by the version check (installed versions and versions to install).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "clientframe/update/UpdateDocument.h"
#include "clientframe/update/UpdateTarget.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateConfig {
    // Version of a set that has no local version file when the server cannot be reached.
    std::optional<std::string> Version;
    // "{0}" is the update key; the filled format + "/config.json" is the set's version document.
    std::optional<std::string> ConfigServer;
    // "{0}" is the update key; the base address of the set's files, used offline only.
    std::optional<std::string> ResourceServer;
    std::optional<std::vector<std::string>> UpdatePaths;
    engine::OrderedMap<std::string, UpdateTarget> LocalResVersions;
    engine::OrderedMap<std::string, UpdateTarget> TargetResVersions;

    // Reads a JSON object; an absent member stays absent. Raises nlohmann::json's error for
    // something that is not an object or a member of the wrong kind.
    static UpdateConfig FromJson(const nlohmann::ordered_json& j);
    // The document `text` of `file`, read through the engine's bounded JSON reader; the error
    // names the file and what is wrong with it.
    static engine::Result<UpdateConfig> Read(std::string_view text, const std::string& file) {
        return UpdateDocument::read<UpdateConfig>(text, file);
    }
    // Replaces every "{0}" in `format` with `key`.
    static std::string FillFormat(const std::string& format, const std::string& key);
};

}  // namespace Com::Ostrel::OstrelClientFrame
