/*
 * Turns a source folder, described by its content.json, into a server folder of versioned sets
 * and, on request, a packaged data folder. buildContent drives it: makePlan reads and checks the
 * source without writing, checkPublished holds the plan against the earlier server folder, and
 * writeSet fills a staged folder from the plan. A Problems object is handed down the planning
 * steps, so that faults in sets, packs and assets are thrown together as one SourceError. The
 * order counts: the output folders are checked before any stage is made, and the packaged stage is
 * copied out of the server stage, so both are filled before either is committed.
 */
#include "tools/ostrel-content/ContentBuilder.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetJson.h"
#include "engine/assets/ModelAsset.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/assets/ResourcePackWriter.h"
#include "engine/core/SafePath.h"
#include "engine/core/AtomicFile.h"
#include "clientframe/update/UpdateResources.h"
#include "tools/ostrel-content/ContentChecks.h"
#include "tools/ostrel-content/TargetCommands.h"

namespace ostrelcontent {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using Com::Ostrel::OstrelClientFrame::DynValue;
using Com::Ostrel::OstrelClientFrame::LoaderManager;
using Com::Ostrel::OstrelClientFrame::XMLHandle;
using Com::Ostrel::OstrelClientFrame::XmlTableError;

namespace {

// The one set whose files also go into the packaged folder. makePlan insists on it when a packaged
// folder is asked for.
const char* const kBaseSet = "NormalRes";
// The folders of a set that are copied as they are, with the extension their files must have.
const std::vector<std::pair<std::string, std::string>> kCopiedFolders = {
    {"xml", ".xml"}, {"json", ".json"}, {"txt", ".txt"}, {"target", ""}};
// Names at the top of a data folder that a set key must not take.
const std::set<std::string> kReservedNames = {"respack", "xml", "json", "txt", "target", "UpdateCache",
                                              "updatesetting.json", "updateconfig.json", "config.json",
                                              "versionctrl.xml", "settings.json", "deployment.json"};

// Being noreturn, it can end a function that returns a value, as in readText, without a dummy
// return after it.
[[noreturn]] void fail(const fs::path& file, const std::string& problem) {
    throw SourceError(fmt::format("{}: {}", file.string(), problem));
}

// Every problem of a source, so that an author sees them all at once: a step that fails adds
// its line and the plan goes on with the next file, asset or set.
struct Problems {
    // In the order found; raise() keeps that order.
    std::vector<std::string> lines;

    // Catches SourceError alone. Other exceptions, such as a filesystem_error from walking a
    // folder, pass through and end the build at once.
    template <class F>
    void attempt(F&& step) {
        try {
            step();
        } catch (const SourceError& e) {
            lines.push_back(e.what());
        }
    }
    // For a fault that need not stop the step that found it, so the rest of that step is still
    // checked.
    void add(std::string line) { lines.push_back(std::move(line)); }
    // Throws one SourceError holding every line, if there are any.
    void raise() const {
        // Does nothing without lines, so it can be called unconditionally at the end of a check.
        if (lines.empty()) return;
        std::string all;
        // The separator goes before each line but the first: "a" and "b" become "a\nb", with no
        // line break at the end.
        for (const auto& l : lines) all += (all.empty() ? "" : "\n") + l;
        throw SourceError(all);
    }
};

// Reads the whole file into memory and turns a read error into a SourceError naming the file,
// which Problems::attempt can then collect.
std::string readText(const fs::path& file) {
    try {
        return engine::AtomicFile::read(file);
    } catch (const std::exception& e) {
        fail(file, std::string("cannot be read: ") + e.what());
    }
}

// Also used purely as a check: planSet calls it for the files in json/ and drops the result.
ordered_json readJson(const fs::path& file) {
    auto doc = engine::AssetJson::read(readText(file), file.string());
    if (!doc) fail(file, "is not valid JSON: " + doc.error().why);
    return std::move(*doc);
}

// Goes by the last path component, so ".git" or ".DS_Store" is skipped wherever a folder is walked
// here.
bool ignored(const fs::path& p) { return p.filename().string().starts_with("."); }

// An empty result means just one thing: an optional member is absent. A member that is present but
// empty is an error even when optional, so planSet can read "" as "not given".
std::string textMember(const ordered_json& obj, const char* member, const fs::path& file, const std::string& where,
                       bool required) {
    auto it = obj.find(member);
    if (it == obj.end()) {
        if (required) fail(file, fmt::format("{} has no \"{}\"", where, member));
        return {};
    }
    // The type test comes first because get<std::string>() throws a json exception on a value that
    // is no text, and attempt() would not collect that.
    if (!it->is_string() || it->get<std::string>().empty()) {
        fail(file, fmt::format("{}: \"{}\" must be a non-empty text", where, member));
    }
    return it->get<std::string>();
}

// Makes a misspelt member an error instead of silently dropping it. Callers check that obj is an
// object first, as items() would walk an array by its indices.
void onlyMembers(const ordered_json& obj, const std::set<std::string>& allowed, const fs::path& file,
                 const std::string& where) {
    for (const auto& [name, value] : obj.items()) {
        if (!allowed.count(name)) fail(file, fmt::format("{} has an unknown member \"{}\"", where, name));
    }
}

// One file of a set: copied from `source`, or (pack != nullptr) built from a pack.
struct PackAsset {
    // `file` is the path as pack.json gives it, relative to the pack folder; `source` is the same
    // file with the pack folder in front.
    std::string name, kind, file;
    fs::path source;
    // The asset's members other than name, kind and file, in the author's order. They go to the
    // decoder and to the pack writer.
    ordered_json fields = ordered_json::object();
    std::shared_ptr<const engine::ObjectTemplate> parsed;  // templates and models
};
struct SetFile {
    // Path below the version folder, always with a forward slash, as "respack/hero.vpak3d" or
    // "xml/items.xml". It is also the row key in versionctrl.xml.
    std::string resPath;
    fs::path source;                  // copied file, or the pack's pack.json
    std::vector<PackAsset> assets;    // a pack when non-empty or isPack
    // Decides how writeSet and indexOf treat the file. A pack whose assets all failed has an empty
    // list but still this flag, so it is indexed as a pack.
    bool isPack = false;
};
struct ContentSet {
    // The key names the set's folder on the server, and the version, behind a "V", the folder
    // inside it.
    std::string key, version;
    fs::path folder;
    std::vector<SetFile> files;  // in resPath order
};
struct Plan {
    // The version of the content as a whole, written to updateconfig.json; it is independent of
    // the versions of the sets.
    std::string version;
    std::vector<ContentSet> sets;
    std::vector<std::pair<std::string, fs::path>> staticFiles;  // relative path, source
};

// The numbers of a version ("1.0.2"), as the app reads them; nothing for a text that is none.
std::optional<std::vector<std::int32_t>> versionNumbers(const std::string& version) {
    try {
        // The parser reports a bad text by throwing. Turning that into an empty optional lets a
        // caller choose between failing, noting the problem and ignoring it.
        return Com::Ostrel::OstrelClientFrame::UpdateResources::getVersionArr(version);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The kinds decoded at build: those whose decoding needs no other asset (a material and a
// sprite description name textures; a video is any container).
bool decodedAtBuild(const std::string& kind, const std::string& format) {
    // Expects the format as planPack makes it: the extension in lower case without its dot.
    if (kind == "sprite") return format != "json";
    return kind == "texture" || kind == "audio" || kind == "animator" || kind == "mesh" || kind == "font";
}

// A fault of the pack itself is thrown and drops the whole pack, while a fault of one asset goes
// into problems and the other assets are still checked. The result may therefore lack assets, and
// is fit for writing only if problems stays empty.
SetFile planPack(const fs::path& packDir, Problems& problems) {
    std::string packName = packDir.filename().string();
    fs::path packJson = packDir / "pack.json";
    std::string resPath = "respack/" + packName + ".vpak3d";
    if (!engine::SafePath::isSafeRelative(resPath, 2)) fail(packDir, "is not a usable pack name");
    // With an error_code the file tests return false on a failed lookup instead of throwing, so
    // such a path is reported as missing.
    std::error_code ec;
    if (!fs::is_regular_file(packJson, ec)) fail(packJson, "is missing (every pack folder needs one)");
    ordered_json doc = readJson(packJson);
    if (!doc.is_object()) fail(packJson, "must be a JSON object");
    onlyMembers(doc, {"assets"}, packJson, "the pack");
    auto assets = doc.find("assets");
    if (assets == doc.end() || !assets->is_array() || assets->empty()) {
        fail(packJson, "needs \"assets\", a non-empty list");
    }
    SetFile out;
    out.resPath = resPath;
    out.source = packJson;
    out.isPack = true;
    std::set<std::string> names, files;
    // Each asset is its own attempt, and its name and file are noted before the costlier checks. A
    // later duplicate is therefore reported even when the first asset fails to decode.
    for (std::size_t i = 0; i < assets->size(); ++i) problems.attempt([&] {
        const ordered_json& a = (*assets)[i];
        // Counts from one, so index 0 reads "asset 1"; once the name is known, messages use it
        // instead.
        std::string where = fmt::format("asset {}", i + 1);
        if (!a.is_object()) fail(packJson, where + " must be a JSON object");
        PackAsset pa;
        pa.name = textMember(a, "name", packJson, where, true);
        where = fmt::format("asset \"{}\"", pa.name);
        pa.kind = textMember(a, "kind", packJson, where, true);
        pa.file = textMember(a, "file", packJson, where, true);
        if (!names.insert(pa.name).second) fail(packJson, fmt::format("the asset name \"{}\" is used twice", pa.name));
        if (!engine::AssetDecoder::isKind(pa.kind)) fail(packJson, fmt::format("{}: unknown kind \"{}\"", where, pa.kind));
        // Must come before the path is joined to packDir: "../x" would lead out of the pack
        // folder, and joining an absolute path would replace packDir altogether.
        if (!engine::SafePath::isSafeRelative(pa.file)) {
            fail(packJson, fmt::format("{}: unsafe file path \"{}\": {}", where, pa.file,
                                       engine::SafePath::whyUnsafe(pa.file)));
        }
        if (!files.insert(pa.file).second) fail(packJson, fmt::format("{}: the file \"{}\" is used twice", where, pa.file));
        pa.source = packDir / pa.file;
        if (!fs::is_regular_file(pa.source, ec)) fail(pa.source, fmt::format("is missing ({} of pack.json)", where));
        // Unlike the pack and set objects, an asset may carry further members; they are kept here
        // rather than refused.
        for (const auto& [k, v] : a.items()) {
            if (k != "name" && k != "kind" && k != "file") pa.fields[k] = v;
        }
        // Videos are not decoded at build, so nothing here could find the length in the file
        // itself.
        if (pa.kind == "video" && !pa.fields.contains("length")) fail(packJson, where + ": a video needs \"length\"");
        // "Hero.PNG" gives ".PNG", then ".png", then "png"; a file without an extension gives an
        // empty format. The unsigned char parameter matters, as tolower is undefined for negative
        // values.
        std::string format = fs::path(pa.file).extension().string();
        std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!format.empty()) format.erase(0, 1);
        // An object template whose format is that of a model is read as a model too, so this has
        // to be settled before the template branch below.
        const bool model = pa.kind == engine::ModelAsset::kKind ||
                           (pa.kind == engine::ObjectTemplate::kKind && engine::ModelAsset::isModel({}, format));
        // Read ahead of the branches, so that an unreadable file is reported even for a kind that
        // gets no further check, such as a video.
        const std::string text = readText(pa.source);
        if (model) {
            // A pack holds one file an asset: the model must carry its data (a .glb, or inline).
            auto read = engine::ModelAsset::read({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, pa.name, pa.file);
            if (!read) fail(pa.source, "is not a valid model: " + read.error().why);
            // Keeps the parsed result so that indexOf can hand it to the reference checks without
            // reading the file again.
            pa.parsed = *read;
        } else if (pa.kind == engine::ObjectTemplate::kKind) {
            auto parsed = engine::ObjectTemplate::parse(text, pa.name);
            if (!parsed) fail(pa.source, "is not a valid object template: " + parsed.error().text());
            pa.parsed = *parsed;
        } else if (decodedAtBuild(pa.kind, format)) {
            // Every picture, clip and description is decoded as a device would decode it.
            engine::AssetDecoder::Source described{pa.name, format, &pa.fields, {}, {}};
            auto decoded = engine::AssetDecoder::decode(pa.kind, {text.begin(), text.end()}, described);
            if (!decoded) fail(pa.source, fmt::format("is not a valid {}: {}", pa.kind, decoded.error().why));
        }
        // Reached only when every check above has passed; a failing asset never enters the pack.
        out.assets.push_back(std::move(pa));
    });
    return out;
}

// Checks one entry of "sets" and lists the files of its folder. What makes the set unusable is
// thrown and drops it; a malformed version number or a stray entry is only noted, so the files are
// still checked. The keys are shared by all calls, to find duplicates.
ContentSet planSet(const fs::path& source, const fs::path& contentJson, const ordered_json& entry, std::size_t index,
                   std::set<std::string>& keys, Problems& problems) {
    std::string where = fmt::format("set {}", index + 1);
    if (!entry.is_object()) fail(contentJson, where + " must be a JSON object");
    onlyMembers(entry, {"key", "version", "folder"}, contentJson, where);
    ContentSet set;
    set.key = textMember(entry, "key", contentJson, where, true);
    where = fmt::format("set \"{}\"", set.key);
    set.version = textMember(entry, "version", contentJson, where, true);
    std::string folder = textMember(entry, "folder", contentJson, where, false);
    // The folder may be left out when it has the same name as the key.
    if (folder.empty()) folder = set.key;
    // The key becomes a folder directly below the server and packaged folders, so it may neither
    // hold a path nor take a name those folders use themselves.
    if (!engine::SafePath::isSafeRelative(set.key, 1) || kReservedNames.count(set.key)) {
        fail(contentJson, fmt::format("{}: the key is not usable as a folder name", where));
    }
    // The key stays noted even if the set fails further down. makePlan then does not also report
    // the base set as absent when it is listed but faulty.
    if (!keys.insert(set.key).second) fail(contentJson, fmt::format("the key \"{}\" is used twice", set.key));
    // Tests the same folder name writeSet makes, "V1.0.2" for version "1.0.2".
    if (!engine::SafePath::isSafeRelative("V" + set.version, 1)) {
        fail(contentJson, fmt::format("{}: the version \"{}\" is not usable in a folder name", where, set.version));
    }
    if (!versionNumbers(set.version)) {
        problems.add(fmt::format("{}: {}: the version \"{}\" is not a version (numbers separated by \".\", as \"1.0.2\")",
                                 contentJson.string(), where, set.version));
    }
    if (!engine::SafePath::isSafeRelative(folder, 1)) {
        fail(contentJson, fmt::format("{}: unsafe folder \"{}\": {}", where, folder, engine::SafePath::whyUnsafe(folder, 1)));
    }
    set.folder = source / folder;
    std::error_code ec;
    if (!fs::is_directory(set.folder, ec)) fail(set.folder, fmt::format("is missing (the folder of {})", where));

    std::set<std::string> known = {"packs"};
    for (const auto& [name, ext] : kCopiedFolders) known.insert(name);
    std::vector<fs::path> top;
    // A directory iterator has no defined order. Sorting keeps the messages and the order of the
    // files the same from run to run.
    for (const auto& e : fs::directory_iterator(set.folder)) top.push_back(e.path());
    std::sort(top.begin(), top.end());
    for (const auto& p : top) {
        if (ignored(p)) continue;
        // The name alone is not enough: a plain file called "xml" is refused as well.
        if (!fs::is_directory(p, ec) || !known.count(p.filename().string())) {
            problems.add(fmt::format("{}: is not part of a set (a set holds only xml/, json/, txt/, target/ and packs/)",
                                     p.string()));
        }
    }
    // The folders in the order of the file list: respack first, then the copied folders.
    fs::path packs = set.folder / "packs";
    if (fs::is_directory(packs, ec)) {
        std::vector<fs::path> dirs;
        for (const auto& e : fs::directory_iterator(packs)) dirs.push_back(e.path());
        std::sort(dirs.begin(), dirs.end());
        // One attempt per pack, so a broken pack.json does not hide the faults of the packs after
        // it.
        for (const auto& p : dirs) problems.attempt([&] {
            if (ignored(p)) return;
            if (!fs::is_directory(p, ec)) fail(p, "is not a pack folder (packs/ holds one folder per pack)");
            set.files.push_back(planPack(p, problems));
        });
    }
    for (const auto& [name, ext] : kCopiedFolders) {
        fs::path dir = set.folder / name;
        // Every folder of a set is optional, and a missing one simply adds no files.
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path());
        std::sort(entries.begin(), entries.end());
        for (const auto& p : entries) problems.attempt([&] {
            if (ignored(p)) return;
            std::string rel = name + "/" + p.filename().string();
            // Tested before the regular-file check, which a folder would fail too, but with a less
            // helpful message.
            if (fs::is_directory(p, ec)) fail(p, "is a nested folder: set files lie exactly one folder level deep");
            if (!fs::is_regular_file(p, ec)) fail(p, "is not a regular file");
            if (!engine::SafePath::isSafeRelative(rel, 2)) {
                fail(p, "has an unusable file name: " + engine::SafePath::whyUnsafe(rel, 2));
            }
            // The empty extension of target/ lets any file through. The comparison heeds case, so
            // "A.XML" is refused in xml/.
            if (!ext.empty() && p.extension() != ext) fail(p, fmt::format("is in {}/ but does not end in \"{}\"", name, ext));
            if (name == "xml") {
                // Parsed only to find faults; the file itself is copied unchanged. The table error
                // must be turned into a SourceError, or attempt() would let it end the build.
                try {
                    XMLHandle::parsexml(readText(p));
                } catch (const XmlTableError& e) {
                    fail(p, e.what());
                }
            } else if (name == "json") {
                readJson(p);
            }
            set.files.push_back(SetFile{rel, p, {}, false});
        });
    }
    return set;
}

// Collects the files below dir at any depth. Unlike the sets, it stops at the first bad file,
// because it throws outside any attempt().
void planStatic(const fs::path& dir, Plan& plan) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) fail(dir, "is missing (the folder of static packaged files)");
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (ignored(it->path())) {
            // Without this the files inside a hidden folder would still be visited, since only the
            // folder's own name starts with a dot.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory()) continue;
        // Forward slashes on every platform, the same form as SetFile::resPath, which makePlan
        // compares these paths with.
        std::string rel = fs::relative(it->path(), dir).generic_string();
        if (!it->is_regular_file() || !engine::SafePath::isSafeRelative(rel)) fail(it->path(), "is not a plain file");
        plan.staticFiles.emplace_back(rel, it->path());
    }
    std::sort(plan.staticFiles.begin(), plan.staticFiles.end());
}

// What the source holds, for the checks of every name the app follows.
ContentIndex indexOf(const Plan& plan, const BuildOptions& o) {
    ContentIndex ix;
    ix.baseSet = kBaseSet;
    ix.builtin = o.builtin;
    for (const auto& set : plan.sets) {
        ix.setKeys.push_back(set.key);
        for (const auto& f : set.files) {
            // "xml/items.xml" splits into the folder "xml" and the file "items.xml"; the + 1 below
            // steps over the slash.
            const std::string folder = f.resPath.substr(0, f.resPath.find('/'));
            const std::string file = f.resPath.substr(folder.size() + 1);
            if (f.isPack) {
                // Packs are indexed by bare name: "respack/hero.vpak3d" is found as "hero".
                IndexedPack& pack = ix.packs[fs::path(file).stem().string()];
                pack.set = set.key;
                pack.manifest = f.source;
                for (const auto& a : f.assets) pack.assets[a.name] = IndexedAsset{a.kind, a.parsed};
            } else if (folder == "target") {
                // Target files keep their extension in the index, while tables lose it:
                // "xml/items.xml" becomes "xml/items".
                ix.targets[file] = IndexedFile{set.key, f.source};
            } else {
                ix.tables[folder + "/" + fs::path(file).stem().string()] = IndexedFile{set.key, f.source};
            }
        }
    }
    return ix;
}

// Only reads, so it can fail without leaving anything behind. Faults of content.json's own frame
// are thrown at once, since nothing can be planned without it; faults inside the sets are gathered
// and thrown together at the end.
Plan makePlan(const BuildOptions& o) {
    std::error_code ec;
    if (!fs::is_directory(o.source, ec)) fail(o.source, "is not a folder");
    fs::path contentJson = o.source / "content.json";
    if (!fs::is_regular_file(contentJson, ec)) fail(contentJson, "is missing");
    ordered_json doc = readJson(contentJson);
    if (!doc.is_object()) fail(contentJson, "must be a JSON object");
    onlyMembers(doc, {"version", "sets"}, contentJson, "the content");
    Plan plan;
    plan.version = textMember(doc, "version", contentJson, "the content", true);
    if (!versionNumbers(plan.version)) {
        fail(contentJson, fmt::format("the content: the version \"{}\" is not a version (numbers separated by \".\")",
                                      plan.version));
    }
    auto sets = doc.find("sets");
    if (sets == doc.end() || !sets->is_array() || sets->empty()) fail(contentJson, "needs \"sets\", a non-empty list");
    std::set<std::string> keys;
    Problems problems;
    // The index goes along so that a set can be named by its position until its key has been read.
    for (std::size_t i = 0; i < sets->size(); ++i) {
        problems.attempt([&] { plan.sets.push_back(planSet(o.source, contentJson, (*sets)[i], i, keys, problems)); });
    }
    // The base set and the static files matter only when a packaged folder is built.
    if (!o.packaged.empty()) {
        if (!keys.count(kBaseSet)) fail(contentJson, fmt::format("has no set \"{}\", the base set a packaged folder installs", kBaseSet));
        if (!o.packagedFiles.empty()) planStatic(o.packagedFiles, plan);
        // The static files must not collide with what the packaged folder gets anyway.
        std::set<std::string> generated = {"updatesetting.json", "updateconfig.json"};
        for (const auto& s : plan.sets) {
            // Other sets never reach the packaged folder, so their paths cannot collide.
            if (s.key != kBaseSet) continue;
            for (const auto& f : s.files) generated.insert(f.resPath);
        }
        for (const auto& [rel, src] : plan.staticFiles) {
            // For a file at the top, find() returns npos and substr() gives the whole name, so a
            // plain file named like the base set is refused too.
            std::string top = rel.substr(0, rel.find('/'));
            // Base set files land directly in the packaged folder, so a static "xml/a.xml"
            // collides only if the set has that very file. The folder named after the base set is
            // barred as a whole, because config.json and versionctrl.xml are written there.
            if (generated.count(rel) || top == kBaseSet) {
                problems.add(src.string() + ": collides with a file the packaged folder gets from the content");
            }
        }
    }
    // Runs even after earlier faults. The index then lacks whatever failed, so a reference to a
    // broken asset can add a line of its own.
    for (auto& line : checkReferences(indexOf(plan, o))) problems.add(std::move(line));
    // A plan that gets past here is complete, with no set, pack or asset dropped on the way.
    problems.raise();
    return plan;
}

// ---- Output folders ----

bool inside(const fs::path& a, const fs::path& b) {  // a is b or below it
    // Compares whole path components, so "/out/ab" is not inside "/out/a". Both paths must have
    // been through normal() first, as "..", links and relative paths would mislead it.
    auto ai = a.begin(), bi = b.begin();
    for (; bi != b.end(); ++ai, ++bi) {
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

// weakly_canonical resolves links in the part that exists and accepts a rest that does not, as
// with an output folder on the first build.
fs::path normal(const fs::path& p) { return fs::weakly_canonical(fs::absolute(p)); }

// The two output kinds, each known by its own marker: a server folder holds
// "updateconfig.json" and no "updatesetting.json"; a packaged folder holds "updatesetting.json"
// (and a copy of "updateconfig.json").
enum class OutputKind { Server, Packaged };
// These two names must match the files buildContent writes, or the next build would refuse to
// replace its own output.
const char* const kServerMarker = "updateconfig.json";
const char* const kPackagedMarker = "updatesetting.json";

bool isKind(const fs::path& folder, OutputKind kind) {
    std::error_code ec;
    // The packaged marker settles the question, because the other marker is present in both kinds
    // of folder.
    const bool packaged = fs::is_regular_file(folder / kPackagedMarker, ec);
    if (kind == OutputKind::Packaged) return packaged;
    return !packaged && fs::is_regular_file(folder / kServerMarker, ec);
}

// An output folder may replace only an empty folder or an earlier output of this tool of the
// same kind.
void checkOutput(const fs::path& out, OutputKind kind, const fs::path& source) {
    std::error_code ec;
    fs::path n = normal(out), s = normal(source);
    // Tested both ways: an output around the source would replace the source along with itself.
    if (inside(n, s) || inside(s, n)) fail(out, "must lie outside the source folder (and hold none of it)");
    if (!fs::exists(out, ec)) return;
    if (!fs::is_directory(out, ec)) fail(out, "exists and is not a folder");
    if (fs::is_empty(out, ec) || isKind(out, kind)) return;
    const OutputKind other = kind == OutputKind::Server ? OutputKind::Packaged : OutputKind::Server;
    if (isKind(out, other)) {
        fail(out, kind == OutputKind::Server
                      ? "is a packaged data folder (it holds updatesetting.json), not a content-server folder; not replacing it"
                      : "is a content-server folder (it holds updateconfig.json and no updatesetting.json), not a packaged "
                        "data folder; not replacing it");
    }
    fail(out, fmt::format("exists and is not an output of ostrel-content (no {}); not replacing it",
                          kind == OutputKind::Server ? kServerMarker : kPackagedMarker));
}

// Indented, with a line break at the end, for the two files at the top of an output folder. A
// set's config.json is written compactly instead.
std::string dump(const ordered_json& j) { return j.dump(2) + "\n"; }

// Plain writes: the files go into a temp folder that is renamed into place whole, and they
// must stay readable by whatever serves them.
void writeText(const fs::path& target, const std::string& contents) {
    fs::create_directories(target.parent_path());
    // Binary mode keeps line breaks as they are on platforms that would otherwise translate them.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Closing flushes the buffer, so a full disk may show up only here; testing the stream earlier
    // would miss it.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + target.string());
}

void copyFile(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// A staged output folder beside `out` (AtomicFile::StagedFolder), readable by everyone, as a
// web server's worker must read it whatever the umask.
std::unique_ptr<engine::AtomicFile::StagedFolder> stageBeside(const fs::path& out) {
    auto staged = std::make_unique<engine::AtomicFile::StagedFolder>(fs::absolute(out));
    // Sets the mode to rwxr-xr-x, replacing what the folder had. It applies to this folder alone,
    // not to what is later written inside.
    fs::permissions(staged->path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    return staged;
}

// A set's file list: relative path to MD5.
using FileList = std::map<std::string, std::string>;

// The two texts are kept so that the packaged folder gets exactly what the server folder holds.
struct WrittenSet {
    std::string configJson, versionCtrl;
    FileList files;
};

// Writes one set below serverTmp: the files and versionctrl.xml in "key/V1.0.2/", config.json one
// level up in "key/". The url must end with a slash, which buildContent sees to.
WrittenSet writeSet(const ContentSet& set, const fs::path& serverTmp, const std::string& url) {
    fs::path base = serverTmp / set.key / ("V" + set.version);
    XMLHandle::RowDictionary rows;
    FileList files;
    for (const auto& f : set.files) {
        fs::path target = base / f.resPath;
        if (f.isPack) {
            engine::ResourcePackWriter w;
            // The pack is built straight from the source files; the plan holds their paths and
            // fields but not their bytes.
            for (const auto& a : f.assets) w.addFile(a.name, a.kind, a.file, a.source, a.fields);
            try {
                w.write(target);
            } catch (const std::runtime_error& e) {
                fail(f.source, std::string("cannot be built: ") + e.what());
            }
        } else {
            copyFile(f.source, target);
        }
        DynValue::Map row;
        // Hashes the file just written, not its source, as a built pack has no single source file.
        // The same value goes into the row for versionctrl.xml and into the list for the
        // comparison.
        const std::string md5 = LoaderManager::GetMD5HashFromFile(target);
        row["md5"] = DynValue(md5);
        rows.insert(f.resPath, DynValue(std::move(row)));
        files[f.resPath] = md5;
    }
    WrittenSet out;
    out.files = std::move(files);
    // publishedFiles reads the list back with the same id name, "resPath", so the two must change
    // together.
    out.versionCtrl = XMLHandle::giveVersionctrlxmlForDictionary(rows, "resPath");
    writeText(base / "versionctrl.xml", out.versionCtrl);
    ordered_json config;
    config["Version"] = set.version;
    config["ResourceServer"] = url + set.key + "/";
    out.configJson = config.dump();
    writeText(serverTmp / set.key / "config.json", out.configJson);
    return out;
}

// The file list of version `version` of set `key` in the earlier server folder; nothing when it
// holds none. A list that cannot be read, or that names a path or MD5 no build makes, is
// damaged: no device can have installed it (the app refuses such lists), so it binds nothing.
struct Published {
    // Not to be relied on when `damaged` is set, as it may then be incomplete or hold bad entries.
    FileList files;
    bool damaged = false;
};
// Exactly 32 hex digits in lower case; one capital letter is enough to mark a published list as
// damaged.
bool isMd5(const std::string& s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
// Whether a build could have written this path: a safe one that starts with "respack" or one of
// the copied folders.
bool isSetPath(const std::string& path) {
    if (!engine::SafePath::isSafeRelative(path, 2)) return false;
    const std::string top = path.substr(0, path.find('/'));
    return top == "respack" || std::any_of(kCopiedFolders.begin(), kCopiedFolders.end(),
                                           [&](const auto& folder) { return folder.first == top; });
}
std::optional<Published> publishedFiles(const fs::path& server, const std::string& key, const std::string& version) {
    // The place where writeSet put the list for this version.
    const fs::path file = server / key / ("V" + version) / "versionctrl.xml";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    Published out;
    try {
        for (const auto& [path, row] : XMLHandle::givexmlfortableStringID(readText(file), "resPath")) {
            const DynValue* md5 = row.find("md5");
            // A row without an MD5 becomes an empty text, which fails isMd5 just below and so
            // marks the list as damaged.
            out.files[path] = md5 ? md5->asText() : std::string();
            // The slash is checked separately, because a bare "xml" counts as its own top folder
            // in isSetPath.
            if (!isSetPath(path) || !isMd5(out.files[path]) || path.find('/') == std::string::npos) out.damaged = true;
        }
    } catch (const std::exception&) {
        // Paths read before the error stay in `files`, so callers look at `damaged` first.
        out.damaged = true;
    }
    return out;
}

// The version the earlier server folder names for set `key`, if any.
std::optional<std::string> publishedVersion(const fs::path& server, const std::string& key) {
    const fs::path file = server / key / "config.json";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    try {
        // Parsed directly rather than through readJson, so that broken JSON in an old folder
        // counts as no version instead of failing the build.
        ordered_json doc = ordered_json::parse(readText(file));
        auto v = doc.find("Version");
        if (v != doc.end() && v->is_string()) return v->get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

// Appends to r in two passes, each in path order. With a=1, b=2 before and b=3, c=4 now, c is
// added, b changed and a removed.
void compare(const FileList& before, const FileList& now, SetReport& r) {
    for (const auto& [path, md5] : now) {
        auto it = before.find(path);
        if (it == before.end()) r.added.push_back(path);
        else if (it->second != md5) r.changed.push_back(path);
    }
    for (const auto& [path, md5] : before) {
        if (!now.count(path)) r.removed.push_back(path);
    }
}

std::string listed(const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& p : paths) out += (out.empty() ? "" : ", ") + p;
    return out;
}

// Whether `now` comes after `before`, number by number (a missing number counts as 0).
bool rises(const std::vector<std::int32_t>& before, const std::vector<std::int32_t>& now) {
    // The first differing number decides: from {1, 9} to {1, 10} rises since 10 > 9. {1, 2} and
    // {1, 2, 0} are equal, and equal does not count as rising.
    for (std::size_t i = 0; i < std::max(before.size(), now.size()); ++i) {
        const std::int32_t b = i < before.size() ? before[i] : 0, n = i < now.size() ? now[i] : 0;
        if (b != n) return n > b;
    }
    return false;
}

// Against the earlier server folder: every version rises, and a set taken out of content.json
// is named (its files would vanish from the server). Both need --replace-published.
void checkPublished(const Plan& plan, const BuildOptions& o, BuildReport& report) {
    std::error_code ec;
    // Without an earlier server folder there is nothing to compare. A folder of some other kind
    // also passes here and is turned away later by checkOutput.
    if (!isKind(o.server, OutputKind::Server)) return;
    const fs::path contentJson = o.source / "content.json";
    Problems problems;
    std::set<std::string> keys;
    for (const auto& s : plan.sets) {
        keys.insert(s.key);
        const std::optional<std::string> previous = publishedVersion(o.server, s.key);
        // A new set has no earlier version to rise above. An unchanged version is judged in
        // buildContent, once the new files exist and can be compared.
        if (!previous || *previous == s.version) continue;
        const auto before = versionNumbers(*previous), now = versionNumbers(s.version);
        // Going from 1.0.10 to 1.0.9 is refused. If the published version cannot be parsed, there
        // is no order to hold the new one to.
        if (before && now && !rises(*before, *now) && !o.replacePublished) {
            problems.add(fmt::format("{}: set \"{}\": the version {} does not rise above {}, the version the server "
                                     "publishes (a device compares versions only for a difference; an earlier number "
                                     "published again with other files is never fetched by devices that hold it)",
                                     contentJson.string(), s.key, s.version, *previous));
        }
    }
    std::vector<fs::path> dirs;
    for (const auto& e : fs::directory_iterator(o.server, ec)) dirs.push_back(e.path());
    std::sort(dirs.begin(), dirs.end());
    for (const auto& dir : dirs) {
        const std::string key = dir.filename().string();
        if (keys.count(key) || !fs::is_directory(dir, ec)) continue;
        const std::optional<std::string> version = publishedVersion(o.server, key);
        // A folder without a readable version in its config.json is not taken for a published set.
        if (!version) continue;
        // Recorded whether or not the removal is allowed, so that describeBuild can list it.
        report.removedSets.emplace_back(key, *version);
        if (!o.replacePublished) {
            problems.add(fmt::format("{}: the set \"{}\" (published as {}) is no longer listed: building would remove it "
                                     "from the server",
                                     contentJson.string(), key, *version));
        }
    }
    // The hint about the option is added once, after all the faults it applies to.
    if (!problems.lines.empty()) {
        problems.add("(--replace-published publishes a version that does not rise and removes the sets no longer listed)");
    }
    problems.raise();
}

}  // namespace

// Gives one line per set, with the paths below it when something differs, for example "  Main
// 1.0.3 (was 1.0.2): 1 added, 0 changed, 2 removed".
std::string describeBuild(const BuildReport& report) {
    std::string out;
    for (const SetReport& r : report.sets) {
        out += fmt::format("  {} {}", r.key, r.version);
        if (!r.previousVersion) out += " (new)";
        else if (r.repaired) out += " (its damaged file list on the server replaced)";
        else if (*r.previousVersion != r.version) out += fmt::format(" (was {})", *r.previousVersion);
        // Needs an earlier version, so a new set without files is shown with zero counts. A set
        // with a new version but the same files reads "(was 1.0.2): unchanged".
        if (r.previousVersion && r.added.empty() && r.changed.empty() && r.removed.empty()) {
            out += ": unchanged\n";
            continue;
        }
        out += fmt::format(": {} added, {} changed, {} removed\n", r.added.size(), r.changed.size(), r.removed.size());
        // Pairs each label with a pointer, so the path lists are not copied.
        for (const auto& [what, paths] : {std::pair{"added", &r.added}, {"changed", &r.changed}, {"removed", &r.removed}}) {
            if (!paths->empty()) out += fmt::format("    {}: {}\n", what, listed(*paths));
        }
    }
    for (const auto& [key, version] : report.removedSets) out += fmt::format("  {} {}: removed from the server\n", key, version);
    return out;
}

// Checks the options, the plan, the published versions and the output folders, in that order,
// before creating any stage. Bad input is thrown as SourceError.
BuildReport buildContent(const BuildOptions& o) {
    if (o.source.empty() || o.server.empty()) throw SourceError("a source folder and --server are needed");
    if (o.serverUrl.empty()) throw SourceError("--server-url is needed");
    if (o.appVersion.empty()) throw SourceError("--app-version must not be empty");
    if (!o.serverUrl.starts_with("file://") && !o.serverUrl.starts_with("http://") &&
        !o.serverUrl.starts_with("https://")) {
        throw SourceError("--server-url must be a file://, http:// or https:// address, got \"" + o.serverUrl + "\"");
    }
    std::string url = o.serverUrl;
    // back() is valid because an empty address was refused above. From here on keys and file names
    // can be appended directly.
    if (url.back() != '/') url += '/';
    BuildReport report;

    Plan plan = makePlan(o);
    // Comes before any building, and reads the server folder while the earlier output is still
    // there.
    checkPublished(plan, o, report);
    for (const auto& s : plan.sets) {
        for (const auto& f : s.files) {
            if (f.resPath.starts_with("target/")) warnIfPoorTarget(f.source);
        }
    }
    checkOutput(o.server, OutputKind::Server, o.source);
    if (!o.packaged.empty()) {
        checkOutput(o.packaged, OutputKind::Packaged, o.source);
        fs::path a = normal(o.server), b = normal(o.packaged);
        // Tested both ways because each output is replaced whole: one folder lying inside the
        // other would be lost when the outer one is swapped in.
        if (inside(a, b) || inside(b, a)) fail(o.packaged, "must not be the server folder, nor lie inside it or around it");
        if (!o.packagedFiles.empty()) {
            fs::path f = normal(o.packagedFiles);
            // The static files are input, so an output folder replaced around them would take them
            // away, and one inside them would be picked up as static content.
            if (inside(f, b) || inside(b, f) || inside(f, a) || inside(a, f)) {
                fail(o.packagedFiles, "must lie apart from both output folders");
            }
        }
    }

    // Each output folder comes in whole, the server's first; a failure leaves both as they were.
    {
        const auto serverStage = stageBeside(o.server);
        const fs::path serverTmp = serverStage->path();
        ordered_json updateConfig;
        updateConfig["Version"] = plan.version;
        // Plain joining, not formatting: "{0}" goes into the file as it stands.
        updateConfig["ConfigServer"] = url + "{0}";
        updateConfig["ResourceServer"] = url + "{0}/";
        updateConfig["UpdatePaths"] = ordered_json::array();
        // Keeps the order of the sets in content.json.
        for (const auto& s : plan.sets) updateConfig["UpdatePaths"].push_back(s.key);
        // Kept as text because the packaged folder gets an identical copy.
        std::string updateConfigText = dump(updateConfig);
        writeText(serverTmp / "updateconfig.json", updateConfigText);

        std::map<std::string, WrittenSet> written;
        for (const auto& s : plan.sets) written[s.key] = writeSet(s, serverTmp, url);

        // Against the earlier server folder: what changed, and no published version rewritten.
        std::vector<std::string> rewritten;
        for (const auto& s : plan.sets) {
            SetReport r;
            r.key = s.key;
            r.version = s.version;
            const FileList& now = written[s.key].files;
            // Three cases follow: this version is already published, another version of the set
            // is, or the set is new.
            const std::optional<Published> same = publishedFiles(o.server, s.key, s.version);
            if (same && same->damaged) {
                r.previousVersion = s.version;
                r.repaired = true;
                // Compared with an empty list, so every file counts as added. It is not put into
                // `rewritten`, so replacing a damaged list needs no --replace-published.
                compare(FileList{}, now, r);
            } else if (same) {
                r.previousVersion = s.version;
                compare(same->files, now, r);
                // Same version but other files. The set is only noted here, so that one error can
                // name all such sets.
                if (!r.added.empty() || !r.changed.empty() || !r.removed.empty()) {
                    std::string what;
                    for (const auto& [kind, paths] : {std::pair{"changed", &r.changed}, {"added", &r.added}, {"removed", &r.removed}}) {
                        if (!paths->empty()) what += fmt::format("{}{}: {}", what.empty() ? "" : "; ", kind, listed(*paths));
                    }
                    rewritten.push_back(fmt::format("set \"{}\" changed without a new version ({}): raise the version of "
                                                    "{} (published as {}) in content.json",
                                                    s.key, what, s.key, s.version));
                }
            } else if (auto previous = publishedVersion(o.server, s.key)) {
                r.previousVersion = *previous;
                const std::optional<Published> before = publishedFiles(o.server, s.key, *previous);
                // If the earlier list is absent or damaged, all files count as added, though
                // previousVersion still names the old version.
                compare(before && !before->damaged ? before->files : FileList{}, now, r);
            } else {
                compare(FileList{}, now, r);
            }
            report.sets.push_back(std::move(r));
        }
        // Thrown before either commit, so the published folder has not been replaced yet.
        if (!rewritten.empty() && !o.replacePublished) {
            std::string message;
            for (const auto& line : rewritten) message += (message.empty() ? "" : "\n") + line;
            throw SourceError(message + "\n(a published version never changes: devices that hold it do not fetch it "
                                        "again; --replace-published rewrites it anyway)");
        }

        // Declared outside the branch so that it lives until the commit below; it stays null when
        // no packaged folder is wanted.
        std::unique_ptr<engine::AtomicFile::StagedFolder> packagedStage;
        if (!o.packaged.empty()) {
            packagedStage = stageBeside(o.packaged);
            const fs::path packagedTmp = packagedStage->path();
            ordered_json setting;
            // The app's own version, not that of the content, which is in updateconfig.json.
            setting["Version"] = o.appVersion;
            setting["ConfigPath"] = url + "updateconfig.json";
            writeText(packagedTmp / "updatesetting.json", dump(setting));
            writeText(packagedTmp / "updateconfig.json", updateConfigText);
            for (const auto& s : plan.sets) {
                if (s.key != kBaseSet) continue;
                fs::path base = serverTmp / s.key / ("V" + s.version);
                // Copied from the server stage rather than the source: built packs exist only
                // there, and the bytes then match the MD5s in versionctrl.xml. The files land
                // without the key and "V" folders in front.
                for (const auto& f : s.files) copyFile(base / f.resPath, packagedTmp / f.resPath);
                // Only these two files of the set go under its key in the packaged folder.
                writeText(packagedTmp / s.key / "config.json", written[s.key].configJson);
                writeText(packagedTmp / s.key / "versionctrl.xml", written[s.key].versionCtrl);
            }
            // copyFile would overwrite, but makePlan has already refused any static file whose
            // path matches a generated one.
            for (const auto& [rel, src] : plan.staticFiles) copyFile(src, packagedTmp / rel);
        }

        // Cannot move further up, as the packaged stage is filled from files in this one.
        serverStage->commit();
        if (packagedStage) packagedStage->commit();
    }
    return report;
}

}  // namespace ostrelcontent
