#pragma once
// A row of the catalog table "contentgroup": a unit of content downloaded, loaded and run
// together. Its `name` is both its update key and its resource-binder key.
#include <cstdint>
#include <string>
#include <vector>

namespace Com::Ostrel::WebARLogicFrame {

class ContentGroupTable {
public:
    inline static std::vector<std::string> fieldarr{"displayname", "name", "logicScene"};
    std::int32_t id = 0;
    std::string displayname;
    std::string name;
    // The content-manager template that runs the group (empty when none).
    std::string logicScene;

    static void registerRecord();
};

}  // namespace Com::Ostrel::WebARLogicFrame
