/*
 * Checks that the names in content tables and packs lead to something, and returns one text line
 * for each problem instead of stopping at the first. The constructor turns the XML tables into
 * rows, then derives two lookups from the index and those rows: asset name to pack, and lower-case
 * target name to real name. run() makes its passes over packs, asset table, binders, menus,
 * groups, display infos and module tables; they share these lookups, append to one problem list
 * and do not depend on each other's results. Lookups of app-visible names go through unresolved(),
 * while set ownership is judged by reachable(). The index is held by reference and must outlive
 * the checker.
 */
#include "tools/ostrel-content/ContentChecks.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

#include "app/modules/base/ModuleContentRules.h"
#include "clientframe/table/XMLHandle.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/AtomicFile.h"

namespace ostrelcontent {

namespace fs = std::filesystem;
using Com::Ostrel::App::ContentNameKind;
using Com::Ostrel::OstrelClientFrame::XMLHandle;

namespace {

// Keeps empty entries and does not trim: "a,,b" gives "a", "", "b", and "a, b" gives "a" and " b".
// Empty text gives one empty name, so the result has at least one element and callers may use
// front(); callers that accept an empty column must test for it before splitting.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    // The test is <= so that the text after the last comma is also taken: for "a," the second
    // round starts at 2, equal to the size, and adds an empty name before the position moves to 3.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        out.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

std::string lower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can become.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// One row of an XML table: its file, how it is named in messages, and its cells.
struct Row {
    fs::path file;
    // Key of the set that ships the table, compared in reachable() with the sets of the files the
    // row names.
    std::string set;
    std::string label;
    std::map<std::string, std::string> cells;

    bool has(const std::string& column) const { return cells.count(column) != 0; }
    // An absent column reads as empty text, so only has() can tell a missing attribute from an
    // empty one. The value is returned as a copy.
    std::string operator[](const std::string& column) const {
        auto it = cells.find(column);
        return it == cells.end() ? std::string() : it->second;
    }
};

// Whether table `name` belongs to `family`: the name itself or a prefixed one ("family_x").
bool inFamily(const std::string& name, const std::string& family) {
    // The added underscore keeps a table such as "displayinfos" out of the family "displayinfo",
    // while "displayinfo_zoo" belongs to it.
    return name == family || name.starts_with(family + "_");
}

// Rows are loaded once in the constructor and must not change afterwards, as family() and groups()
// hand out pointers into rows_.
class Checker {
public:
    explicit Checker(const ContentIndex& ix) : ix_(ix) {
        for (const auto& [path, file] : ix_.tables) {
            if (!path.starts_with("xml/")) continue;
            // The key drops the "xml/" prefix, so "xml/menu" becomes "menu". A table that cannot
            // be read still gets an entry, with no rows, so needTable() does not also call it
            // missing.
            rows_[path.substr(4)] = readRows(file);
        }
        // Serves only the hint about wrong case in checkTarget(). Where several names fold to the
        // same lower-case text, just one of them is kept.
        for (const auto& [name, file] : ix_.targets) lowerTargets_[lower(name)] = name;
        for (const Row& r : table("artresmanager")) {
            // The first row for a name decides its pack. Later rows for the same name do not
            // change the lookup, but checkAssetTable() still checks them, since it goes through
            // the rows and not through this map. Needs rows_ to be filled already.
            if (!r["name"].empty() && !assetTable_.count(r["name"])) assetTable_[r["name"]] = r["abname"];
        }
    }

    std::vector<std::string> run() {
        // The order of the passes only sets the order of the messages. The list is moved out at
        // the end, so a Checker serves a single run.
        checkPacks();
        checkAssetTable();
        checkBinders();
        checkMenus();
        checkGroups();
        checkDisplayInfos();
        checkModuleTables();
        return std::move(problems_);
    }

private:
    const ContentIndex& ix_;
    std::map<std::string, std::vector<Row>> rows_;  // XML table name to its rows
    std::map<std::string, std::string> lowerTargets_;
    std::map<std::string, std::string> assetTable_;  // asset name to pack name
    std::vector<std::string> problems_;

    // Starts the line with the file path. The overload for rows puts the row's label after it,
    // giving for example: <path>/menu.xml: row id="7": followed by the text.
    void problem(const fs::path& file, const std::string& text) { problems_.push_back(fmt::format("{}: {}", file.string(), text)); }
    void problem(const Row& row, const std::string& text) { problem(row.file, row.label + ": " + text); }

    static std::vector<Row> readRows(const IndexedFile& file) {
        std::vector<Row> out;
        // Well-formedness was checked when the table was planned; a table that fails here
        // has been reported already.
        try {
            const auto rows = XMLHandle::givexmldata(engine::AtomicFile::read(file.source));
            std::size_t n = 0;
            for (const pugi::xml_node& node : rows) {
                // Counted from 1 and raised for each row, so that the number used as a last resort
                // in the label is the row's position in the table.
                ++n;
                Row r{file.source, file.set, {}, {}};
                for (const pugi::xml_attribute& a : node.attributes()) r.cells[a.name()] = a.value();
                // Prefers what a content editor can search for: the id, then the name, then the
                // position. A third row with neither attribute is labelled "row 3".
                if (r.has("id")) r.label = fmt::format("row id=\"{}\"", r["id"]);
                else if (r.has("name")) r.label = fmt::format("row name=\"{}\"", r["name"]);
                else r.label = fmt::format("row {}", n);
                out.push_back(std::move(r));
            }
        } catch (const std::exception&) {
        }
        // Reached after a failed read or parse too, in which case the table simply counts as
        // having no rows.
        return out;
    }

    const std::vector<Row>& table(const std::string& name) const {
        // Gives the function something lasting to refer to when the table is absent, so callers
        // can loop over the result without testing for the table first.
        static const std::vector<Row> none;
        auto it = rows_.find(name);
        return it == rows_.end() ? none : it->second;
    }
    // Gathers the rows of all tables of a family, ordered by table name and then by position in
    // the file. That order decides which of two duplicate rows counts as the first in
    // checkDisplayInfos().
    std::vector<const Row*> family(const std::string& prefix) const {
        std::vector<const Row*> out;
        for (const auto& [name, rows] : rows_) {
            if (!inFamily(name, prefix)) continue;
            for (const Row& r : rows) out.push_back(&r);
        }
        return out;
    }

    bool builtinFile(const std::string& path) const {
        std::error_code ec;
        // Without the test for an empty folder, the path would be looked up relative to the
        // working directory. The error code overload makes an unreadable path count as absent
        // instead of throwing.
        return !ix_.builtin.empty() && fs::is_regular_file(ix_.builtin / path, ec);
    }
    bool builtinAsset(const std::string& path, std::string_view kind) const {
        // Tries the path with each extension the decoder lists for the kind; one existing file is
        // enough, and its content is not read here.
        for (const auto& ext : engine::AssetDecoder::extensions(kind)) {
            if (builtinFile(path + ext)) return true;
        }
        return false;
    }

    // Returns nullptr both for an unknown pack and for a pack without the asset. A caller that
    // wants separate messages has to test for the pack itself, as checkAssetTable() does.
    const IndexedAsset* packAsset(const std::string& pack, const std::string& name) const {
        auto p = ix_.packs.find(pack);
        if (p == ix_.packs.end()) return nullptr;
        auto a = p->second.assets.find(name);
        return a == p->second.assets.end() ? nullptr : &a->second;
    }
    // The first pack holding `name` as `kind`, if any.
    std::optional<std::string> anyPackWith(const std::string& name, std::string_view kind) const {
        // Ignores the asset table, so a hit means that a pack holds the asset, not that the app
        // would find it by name.
        for (const auto& [pack, p] : ix_.packs) {
            auto a = p.assets.find(name);
            if (a != p.assets.end() && engine::AssetDecoder::interchangeable(a->second.kind, kind)) return pack;
        }
        return std::nullopt;
    }

    static std::string_view engineKind(ContentNameKind k) {
        // There is no default case, which lets a compiler warn when a new kind is added without a
        // mapping. Both template kinds share one engine kind; they differ only in their built-in
        // path and in the wording of messages.
        switch (k) {
            case ContentNameKind::ModelTemplate:
            case ContentNameKind::WindowTemplate: return "template";
            case ContentNameKind::Icon: return "sprite";
            case ContentNameKind::Sound: return "audio";
            case ContentNameKind::Animator: return "animator";
            case ContentNameKind::TextTable: return "text";
        }
        return "";
    }
    static const char* what(ContentNameKind k) {
        switch (k) {
            case ContentNameKind::ModelTemplate: return "model template";
            case ContentNameKind::WindowTemplate: return "window template";
            case ContentNameKind::Icon: return "icon";
            case ContentNameKind::Sound: return "sound";
            case ContentNameKind::Animator: return "animator controller";
            case ContentNameKind::TextTable: return "text table";
        }
        return "";
    }
    // The built-in path a kind falls back to, or empty where it has none.
    static std::string builtinPath(ContentNameKind k, const std::string& name) {
        // Icons and windows have their own folders: the icon "tiger" is looked for as
        // "UIIcon/tiger", whereas a model or animator uses its name unchanged. Sounds and text
        // tables reach the default and get an empty path, which unresolved() reads as having no
        // fallback.
        switch (k) {
            case ContentNameKind::ModelTemplate:
            case ContentNameKind::Animator: return name;
            case ContentNameKind::WindowTemplate: return "UIPrefab/" + name;
            case ContentNameKind::Icon: return "UIIcon/" + name;
            default: return {};
        }
    }

    // Why `name` does not resolve as the app looks it up (the asset table's pack, then the
    // built-in resources where the kind has them); empty when it does.
    std::string unresolved(const std::string& name, ContentNameKind k) const {
        // Text tables are found by their key in the index alone; neither the asset table nor the
        // built-in resources play a part.
        if (k == ContentNameKind::TextTable) {
            return ix_.tables.count("txt/" + name) ? std::string() : "no set has the text table txt/" + name + ".txt";
        }
        const std::string_view kind = engineKind(k);
        auto listed = assetTable_.find(name);
        // A listed name is settled here, whether it resolves or not. The built-in resources are
        // not tried for it, so a row pointing to the wrong pack is a problem even when a built-in
        // resource has the same name.
        if (listed != assetTable_.end()) {
            const IndexedAsset* a = packAsset(listed->second, name);
            if (!a) return fmt::format("artresmanager places it in pack \"{}\", which does not hold it", listed->second);
            if (!engine::AssetDecoder::interchangeable(a->kind, kind)) {
                return fmt::format("pack \"{}\" holds it as a {}, not a {}", listed->second, a->kind, kind);
            }
            return {};
        }
        const std::string builtin = builtinPath(k, name);
        if (!builtin.empty() && builtinAsset(builtin, kind)) return {};
        std::string why = builtin.empty() ? "it is not in the asset table (artresmanager)"
                                          : fmt::format("it is neither in the asset table (artresmanager) nor a built-in "
                                                        "resource ({})", builtin);
        // Only extends the message. A name that a pack holds but artresmanager does not list
        // remains unresolved.
        if (auto pack = anyPackWith(name, kind)) why += fmt::format("; pack \"{}\" holds it: list it in artresmanager", *pack);
        return why;
    }
    void expect(const Row& row, const std::string& column, const std::string& name, ContentNameKind k) {
        // An empty or absent cell means that the row names nothing, which is allowed for the
        // columns checked through here.
        if (name.empty()) return;
        if (std::string why = unresolved(name, k); !why.empty()) {
            problem(row, fmt::format("{} \"{}\" ({}): {}", what(k), name, column, why));
        }
    }

    bool isSet(const std::string& key) const {
        return std::find(ix_.setKeys.begin(), ix_.setKeys.end(), key) != ix_.setKeys.end();
    }
    // Where a row's own files may come from: its own set and the base set, which every device holds.
    bool reachable(const std::string& fileSet, const std::string& rowSet) const {
        // Works in one direction only: a row of the set "Zoo" may use files of "Zoo" or of the
        // base set, but a row of the base set may not use files of "Zoo".
        return fileSet == rowSet || fileSet == ix_.baseSet;
    }

    // ---- The packs themselves ----

    void checkTemplateNode(const IndexedPack& pack, const std::string& asset, const engine::ObjectTemplate::Node& node) {
        // An included template may come from any pack or from the built-in resources, and does not
        // have to be listed in artresmanager. The included template's own nodes are not entered
        // from here, so templates that include each other cannot cause endless recursion.
        if (!node.templateRef.empty() && !anyPackWith(node.templateRef, "template") &&
            !builtinAsset(node.templateRef, "template")) {
            problem(pack.manifest, fmt::format("asset \"{}\": it includes the template \"{}\", which no pack holds and "
                                               "is no built-in resource",
                                               asset, node.templateRef));
        }
        // Looks at the "controller" field of components and of overrides, as either can name one.
        // A missing, empty or non-string field counts as no controller.
        auto controller = [&](const nlohmann::ordered_json& fields) {
            auto it = fields.find("controller");
            if (it == fields.end() || !it->is_string() || it->get<std::string>().empty()) return;
            const std::string name = it->get<std::string>();
            if (!anyPackWith(name, "animator") && !builtinAsset(name, "animator")) {
                problem(pack.manifest, fmt::format("asset \"{}\": its animator controller \"{}\" is in no pack and no "
                                                   "built-in resource",
                                                   asset, name));
            }
        };
        for (const auto& c : node.components) controller(c.fields);
        for (const auto& o : node.overrides) controller(o.fields);
        // Goes down through the nodes written in this asset; problems at any depth are reported
        // under the name of the asset that holds them.
        for (const auto& child : node.children) checkTemplateNode(pack, asset, child);
    }

    void checkPacks() {
        std::map<std::string, std::string> owner;  // asset name to its first pack
        for (const auto& [packName, pack] : ix_.packs) {
            for (const auto& [name, asset] : pack.assets) {
                // emplace leaves an existing entry alone, so each later pack is reported against
                // the first one seen: a name in three packs gives two lines.
                auto [it, fresh] = owner.emplace(name, packName);
                if (!fresh) {
                    problem(pack.manifest, fmt::format("asset \"{}\" is also in pack \"{}\": the asset table can place a "
                                                       "name in one pack only",
                                                       name, it->second));
                }
                // Templates without a parsed form are skipped, as there is no node tree to walk.
                if (asset.parsed && asset.kind == "template") checkTemplateNode(pack, name, asset.parsed->root());
            }
        }
    }

    // ---- The catalog ----

    // A source that carries the catalog carries all of it; one without any catalog table (a
    // set of plain files, a product set published on its own) has nothing here to check.
    bool hasCatalog() const {
        for (const char* t : {"artresmanager", "resourcebinder", "menu", "contentgroup"}) {
            if (ix_.tables.count(std::string("xml/") + t)) return true;
        }
        return false;
    }
    void needTable(const std::string& name) {
        // Once one catalog table exists, the others are required: a source holding only
        // xml/menu.xml gets three lines, for artresmanager, resourcebinder and contentgroup.
        if (hasCatalog() && !rows_.count(name)) {
            // There is no file to name for a table that does not exist, so the line starts with
            // the key of the base set.
            problems_.push_back(fmt::format("{}: no set has the table xml/{}.xml, which the app reads at start",
                                            ix_.baseSet, name));
        }
    }

    void checkAssetTable() {
        needTable("artresmanager");
        for (const Row& r : table("artresmanager")) {
            const std::string name = r["name"], pack = r["abname"];
            if (name.empty()) {
                problem(r, "has no asset name");
                continue;
            }
            // The missing pack is reported before the missing asset, so that a mistyped pack name
            // gives one clear line instead of a misleading one about the asset.
            if (!ix_.packs.count(pack)) problem(r, fmt::format("asset \"{}\": no set has the pack \"{}\"", name, pack));
            else if (!packAsset(pack, name)) problem(r, fmt::format("asset \"{}\" is not in pack \"{}\"", name, pack));
        }
    }

    void checkBinders() {
        needTable("resourcebinder");
        std::set<std::string> named;
        for (const Row& r : table("resourcebinder")) {
            const std::string key = r["name"];
            // Collected so that the end of this method can tell whether the base set has a row at
            // all.
            named.insert(key);
            if (!isSet(key)) problem(r, fmt::format("binder \"{}\": no set has this key", key));
            // A binder without packs leaves the attribute out. An attribute that is present but
            // empty is looked up as one empty name.
            if (r.has("respack")) {
                for (const auto& pack : splitList(r["respack"])) {
                    auto p = ix_.packs.find(pack);
                    if (p == ix_.packs.end()) problem(r, fmt::format("binder \"{}\": no set has the pack \"{}\"", key, pack));
                    else if (!reachable(p->second.set, key)) {
                        problem(r, fmt::format("binder \"{}\": the pack \"{}\" ships with set \"{}\", not with \"{}\"", key,
                                               pack, p->second.set, key));
                    }
                }
            }
            for (const char* kind : {"xml", "json", "txt"}) {
                if (!r.has(kind)) continue;
                for (const auto& name : splitList(r[kind])) {
                    // Index keys are made of kind and name, such as "json/prices", so tables of
                    // the same name but different kinds do not clash.
                    auto t = ix_.tables.find(std::string(kind) + "/" + name);
                    if (t == ix_.tables.end()) {
                        problem(r, fmt::format("binder \"{}\": no set has the table {}/{}.{}", key, kind, name, kind));
                    } else if (!reachable(t->second.set, key)) {
                        problem(r, fmt::format("binder \"{}\": the table {}/{}.{} ships with set \"{}\", not with \"{}\"", key,
                                               kind, name, kind, t->second.set, key));
                    }
                }
            }
        }
        // The start-up binder carries the catalog.
        for (const Row& r : table("resourcebinder")) {
            if (r["name"] != ix_.baseSet) continue;
            // Without an xml attribute this is a list of one empty name, and each needed table
            // below is then reported as not listed.
            auto listed = splitList(r["xml"]);
            std::vector<std::string> needed{"artresmanager", "menu", "contentgroup"};
            for (const auto& [name, rows] : rows_) {
                auto t = ix_.tables.find("xml/" + name);
                // Only the tables the base set itself ships are demanded of its binder; a
                // displayinfo_ table of another set is left out.
                if (name.starts_with("displayinfo_") && t != ix_.tables.end() && t->second.set == ix_.baseSet) {
                    needed.push_back(name);
                }
            }
            for (const auto& n : needed) {
                if (std::find(listed.begin(), listed.end(), n) == listed.end()) {
                    problem(r, fmt::format("binder \"{}\" does not list the table \"{}\", which start-up reads", r["name"], n));
                }
            }
        }
        // A missing table has already been reported by needTable(), hence the first condition. A
        // table without rows has no row to take a file path from, so the key of the base set
        // stands in for it.
        if (rows_.count("resourcebinder") && !named.count(ix_.baseSet)) {
            problem(table("resourcebinder").empty() ? fs::path(ix_.baseSet) : table("resourcebinder").front().file,
                    fmt::format("has no binder \"{}\", the one start-up loads", ix_.baseSet));
        }
    }

    std::map<std::string, const Row*> groups() const {
        std::map<std::string, const Row*> out;
        // The first row with an id wins. The pointers lead into rows_, so the map can be used as
        // long as the checker exists.
        for (const Row& r : table("contentgroup")) out.emplace(r["id"], &r);
        return out;
    }

    void checkMenus() {
        needTable("menu");
        const auto byId = groups();
        for (const Row& r : table("menu")) {
            expect(r, "icon", r["icon"], ContentNameKind::Icon);
            // A menu entry without the attribute has no groups to check. With groupids="3,5" and
            // only group 3 defined, one line is added, for 5.
            if (!r.has("groupids")) continue;
            for (const auto& id : splitList(r["groupids"])) {
                if (!byId.count(id)) problem(r, fmt::format("group \"{}\" (groupids): no content group has this id", id));
            }
        }
    }

    void checkGroups() {
        needTable("contentgroup");
        std::set<std::string> binders;
        // The binder names are gathered first because a group's name has to match twice: a set key
        // in content.json and a row in resourcebinder. Either can be missing without the other, so
        // they are reported separately.
        for (const Row& r : table("resourcebinder")) binders.insert(r["name"]);
        for (const Row& r : table("contentgroup")) {
            const std::string key = r["name"];
            if (!isSet(key)) problem(r, fmt::format("group \"{}\" (name): no set has this key in content.json", key));
            if (!binders.count(key)) problem(r, fmt::format("group \"{}\" (name): resourcebinder has no row for it", key));
            expect(r, "logicScene", r["logicScene"], ContentNameKind::ModelTemplate);
        }
    }

    void checkTarget(const Row& r, const std::string& file, const std::string& groupSet) {
        // The exact name decides; the lower-case lookup only improves the message. If the table
        // says "Tiger.dat" and the set has "tiger.dat", the file still counts as missing, and the
        // line names the file that differs in case.
        auto it = ix_.targets.find(file);
        if (it == ix_.targets.end()) {
            auto similar = lowerTargets_.find(lower(file));
            if (similar != lowerTargets_.end()) {
                problem(r, fmt::format("target file \"{}\": not there; \"{}\" differs in case (a device's file names do)",
                                       file, similar->second));
            } else {
                problem(r, fmt::format("target file \"{}\": no set has target/{}", file, file));
            }
        } else if (!groupSet.empty() && !reachable(it->second.set, groupSet)) {
            problem(r, fmt::format("target file \"{}\" ships with set \"{}\", not with its group's set \"{}\"", file,
                                   it->second.set, groupSet));
        }
    }

    void checkDisplayInfos() {
        const auto byId = groups();
        // Each map holds the first row seen for its value, across all the displayinfo tables
        // together, so duplicates are found between files as well as within one.
        std::map<std::string, const Row*> ids, names, products;
        for (const Row* rp : family("displayinfo")) {
            const Row& r = *rp;
            // Usage reports name a product by its id alone: one id may cover several targets of
            // one content group (the faces of one box), never targets of two.
            if (r.has("productId") && !r["productId"].empty()) {
                // A repeated productId is compared with the group of its first row. Rows in groups
                // 3 and 3 pass, while a later one in group 4 is reported.
                if (auto [it, fresh] = products.emplace(r["productId"], rp); !fresh && (*it->second)["group"] != r["group"]) {
                    problem(r, fmt::format("productId \"{}\" is also used in {} ({}) of group \"{}\": the reports of the two "
                                           "products cannot be told apart",
                                           r["productId"], it->second->file.filename().string(), it->second->label,
                                           (*it->second)["group"]));
                }
            }
            if (auto [it, fresh] = ids.emplace(r["id"], rp); !fresh) {
                problem(r, fmt::format("id \"{}\" is also used in {}: the later row replaces the earlier", r["id"],
                                       it->second->file.filename().string()));
            }
            if (auto [it, fresh] = names.emplace(r["name"], rp); !fresh) {
                problem(r, fmt::format("target name \"{}\" is also used in {} ({}): only the first is found", r["name"],
                                       it->second->file.filename().string(), it->second->label));
            }
            // Stays empty when the group is unknown. checkTarget() then leaves out its test of the
            // set, so one wrong group id does not bring further messages about its files.
            std::string groupSet;
            auto g = byId.find(r["group"]);
            if (g == byId.end()) {
                problem(r, fmt::format("group \"{}\": no content group has this id", r["group"]));
            } else {
                groupSet = (*g->second)["name"];
                if (!reachable(r.set, groupSet)) {
                    problem(r, fmt::format("group \"{}\" is \"{}\", but this table ships with set \"{}\"", r["group"],
                                           groupSet, r.set));
                }
            }
            // The meaning of targetfile depends on the type. For an image it is the extension:
            // name "tiger" with "jpg" is looked up as "tiger.jpg", and entries after the first are
            // not used. For a model, each entry is a complete file name.
            const auto files = splitList(r["targetfile"]);
            if (r["type"] == "image") {
                checkTarget(r, r["name"] + "." + files.front(), groupSet);
            } else if (r["type"] == "model") {
                for (const auto& f : files) checkTarget(r, f, groupSet);
            } else {
                problem(r, fmt::format("type \"{}\": must be \"image\" or \"model\"", r["type"]));
            }
            // Unlike the binder rows in resourcebinder, these columns may be present and empty.
            // Only the existence of the packs and tables is checked, not which set ships them.
            if (r.has("binderab") && !r["binderab"].empty()) {
                for (const auto& pack : splitList(r["binderab"])) {
                    if (!ix_.packs.count(pack)) problem(r, fmt::format("pack \"{}\" (binderab): no set has it", pack));
                }
            }
            // The first pair is spelled out because the element type is deduced from it; the
            // braces after it could not be deduced on their own.
            for (const auto& [column, kind] : {std::pair{"binderxml", "xml"}, {"binderjson", "json"}, {"bindertxt", "txt"}}) {
                if (!r.has(column) || r[column].empty()) continue;
                for (const auto& name : splitList(r[column])) {
                    if (!ix_.tables.count(std::string(kind) + "/" + name)) {
                        problem(r, fmt::format("table \"{}\" ({}): no set has {}/{}.{}", name, column, kind, name, kind));
                    }
                }
            }
        }
    }

    // ---- The module tables ----

    // The parsed template the app would make for `name`, if it is in a pack.
    const engine::ObjectTemplate* packedTemplate(const std::string& name) const {
        // Goes only by the asset table, so a template that a pack holds but artresmanager does not
        // list gives nullptr, as does one without a parsed form.
        auto listed = assetTable_.find(name);
        const IndexedAsset* a = listed != assetTable_.end() ? packAsset(listed->second, name) : nullptr;
        return a && a->parsed ? a->parsed.get() : nullptr;
    }

    void checkVariants(const Row& r, const Com::Ostrel::App::ModuleTableRule& rule, const std::string& name) {
        const engine::ObjectTemplate* model = packedTemplate(name);
        if (!model) return;  // reported as unresolved, or built in
        const auto& root = model->root();
        // Counts the children of the root's first child, plus those of the template which that
        // child includes, one level deep. With 1 child of its own and an included root holding 3,
        // the count is 4: enough for a rule of 4 variants, reported for a rule of 5. A root
        // without children counts as 0.
        std::size_t count = 0;
        if (!root.children.empty()) {
            const auto& first = root.children.front();
            count = first.children.size();
            if (!first.templateRef.empty()) {
                if (auto pack = anyPackWith(first.templateRef, "template")) {
                    const IndexedAsset* inner = packAsset(*pack, first.templateRef);
                    if (inner && inner->parsed) count += inner->parsed->root().children.size();
                }
            }
        }
        if (count < static_cast<std::size_t>(rule.variants)) {
            problem(r, fmt::format("model template \"{}\" ({}): its first child holds {} children; the {} module needs its "
                                   "{} variants there",
                                   name, rule.variantsColumn, count, rule.module, rule.variants));
        }
    }

    void checkModuleTables() {
        for (const auto& rule : Com::Ostrel::App::moduleContentRules()) {
            for (const Row* rp : family(rule.family)) {
                const Row& r = *rp;
                auto resolved = [&](const std::string& column) {
                    std::string v = r[column];
                    // A value starting with an underscore is a suffix to the row's tname: tname
                    // "tiger" with "_icon" gives "tiger_icon". The messages show the full name,
                    // not the text in the cell.
                    if (v.starts_with("_")) v = r["tname"] + v;
                    return v;
                };
                for (const auto& c : rule.columns) expect(r, c.column, resolved(c.column), c.kind);
                // Rules that name no variants column need only the lookups above. The template
                // name is expanded in the same way as the other columns, so both checks speak of
                // the same asset.
                if (!rule.variantsColumn.empty()) {
                    const std::string name = resolved(rule.variantsColumn);
                    if (!name.empty()) checkVariants(r, rule, name);
                }
            }
        }
    }
};

}  // namespace

// Faults in the content come back as text, not as exceptions, so the caller can show them
// together. An empty list means that no pass found a problem.
std::vector<std::string> checkReferences(const ContentIndex& index) { return Checker(index).run(); }

}  // namespace ostrelcontent
