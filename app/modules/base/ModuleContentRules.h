#pragma once
// What each content module's tables name, for the content tool to check before anything is
// published: which columns of which table hold the name of a model template, a window
// template, an icon, a sound or an animator controller, and the rules a module's models must
// follow. The app itself reads the same columns through the modules' records; a name that
// does not resolve there shows nothing on a device, so the tool refuses it at build.
//
// A table rule applies to the table named `family` and to every table named `family` + "_" +
// anything (the prefixed tables of one family merge). A cell beginning with "_" is a suffix
// to the row's "tname" (the animal cards, the sky calendar). An empty cell names nothing.
#include <string>
#include <vector>

namespace Com::Ostrel::App {

// How a name is looked up on a device.
enum class ContentNameKind {
    ModelTemplate,  // the asset table's pack, else the built-in resources' root ("<name>.json")
    WindowTemplate, // the asset table's pack, else the built-in "UIPrefab/<name>.json"
    Icon,           // the asset table's pack, else the built-in "UIIcon/<name>" picture
    Sound,          // the asset table's pack only
    Animator,       // an animator controller: the asset table's pack, else the built-ins' root
    TextTable,      // a text table "txt/<name>.txt" of some set
};

struct ContentColumn {
    std::string column;
    ContentNameKind kind;
};

struct ModuleTableRule {
    std::string module;  // the module's folder, for the messages
    std::string family;  // the table name (or prefix)
    std::vector<ContentColumn> columns;
    // The column naming the model template whose first child must hold at least this many
    // children (the animal cards' two variants); empty: no such rule.
    std::string variantsColumn = {};
    int variants = 0;
};

// Every module's rules, one block per module.
const std::vector<ModuleTableRule>& moduleContentRules();

}  // namespace Com::Ostrel::App
