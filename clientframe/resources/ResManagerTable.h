#pragma once
// A row of the asset table "artresmanager": which resource pack holds an asset. An asset the
// table lists is taken from its pack; one it does not list comes from the built-in resources
// (icons, UI and model templates) or is not found (audio, video, materials).
#include <string>
#include <vector>

namespace Com::Ostrel::OstrelClientFrame {

class ResManagerTable {
public:
    inline static std::vector<std::string> fieldarr{"name", "abname"};
    // The asset's name.
    std::string name;
    // The name of the pack that holds it.
    std::string abname;

    // Registers the record's field table.
    static void registerRecord();
};

}  // namespace Com::Ostrel::OstrelClientFrame
