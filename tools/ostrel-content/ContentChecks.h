#pragma once
// The checks of a content source that the device would otherwise find out too late: every
// name the app follows from the catalog tables (menus, content groups, display infos, the
// asset table, the resource binders), from the module tables (app/modules/base/
// ModuleContentRules.h) and from the packed templates must resolve to something that ships:
// a set, a pack, a table, a target file (by its exact name), an asset of the right kind in
// the pack the asset table names, or a built-in resource.
//
// A source that carries one of the catalog tables ("artresmanager", "resourcebinder", "menu",
// "contentgroup") must carry them all. Each problem is one line: the file, the row, the name
// and what is missing.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {
class ObjectTemplate;
}

namespace ostrelcontent {

struct IndexedAsset {
    std::string kind;
    std::shared_ptr<const engine::ObjectTemplate> parsed;  // templates and models
};
struct IndexedPack {
    std::string set;
    std::filesystem::path manifest;  // the pack's pack.json
    std::map<std::string, IndexedAsset> assets;
};
struct IndexedFile {
    std::string set;
    std::filesystem::path source;
};

// What a source holds, as the checks see it.
struct ContentIndex {
    std::string baseSet;
    std::vector<std::string> setKeys;  // in content.json order
    std::map<std::string, IndexedPack> packs;        // pack name
    std::map<std::string, IndexedFile> tables;       // "xml/menu", "json/x", "txt/y"
    std::map<std::string, IndexedFile> targets;      // file name below target/
    std::filesystem::path builtin;                   // the app's built-in resources
};

// Every problem found, in the order of the tables; empty when all names resolve.
std::vector<std::string> checkReferences(const ContentIndex& index);

}  // namespace ostrelcontent
