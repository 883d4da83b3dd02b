#pragma once
// Builds the content-server folder and the packaged data folder from a content source folder.
//
// Source folder:
//
//   content.json   { "version": "1.0.0",
//                    "sets": [ { "key": "NormalRes", "version": "1.0.0", "folder": "NormalRes" }, ... ] }
//   <folder>/xml/<table>.xml      XML tables, copied as they are (checked to be well-formed)
//   <folder>/json/<table>.json    JSON tables, copied (checked to be valid JSON)
//   <folder>/txt/<table>.txt      text tables, copied
//   <folder>/target/<file>        recognition target files, copied
//   <folder>/packs/<pack>/pack.json  { "assets": [ { "name": "tiger_model", "kind": "template",
//                                                   "file": "tiger_model.json" }, ... ] }
//                                  built into respack/<pack>.vpak3d; further members of an
//                                  asset (a video's "length") go into the pack's manifest
//
// "version" is the version the update configuration names for sets never installed while the
// server cannot be reached; "folder" defaults to the key. Names beginning with "." are ignored.
//
// Server folder (URL = the server's base address, ending in "/"):
//
//   updateconfig.json          { "Version", "ConfigServer": URL + "{0}", "ResourceServer": URL + "{0}/",
//                                "UpdatePaths": [keys in content.json order] }
//   <key>/config.json          { "Version": v, "ResourceServer": URL + key + "/" }
//   <key>/V<v>/<folder>/<file> every file of the set (respack/, xml/, json/, txt/, target/)
//   <key>/V<v>/versionctrl.xml one info row per file: resPath, md5 of the bytes written
//
// Packaged folder: "updatesetting.json" { "Version": app version, "ConfigPath": URL +
// "updateconfig.json" }, a copy of "updateconfig.json", the base set "NormalRes" installed
// (its files at their relative paths, "NormalRes/config.json", "NormalRes/versionctrl.xml")
// and the files of the static folder copied in.
//
// Everything is checked before anything is written; each output folder is written into a
// temp folder beside it and renamed into place at the end, replacing an earlier output of the
// same kind: a server folder is one that holds "updateconfig.json" and no "updatesetting.json",
// a packaged folder one that holds "updatesetting.json". A folder of the other kind, or of
// neither, is refused (a SourceError).
//
// Every name the app follows from the tables must resolve (ContentChecks.h), and every
// picture, clip and model of a pack must decode; the build is refused with one line per
// problem, all of them at once. Versions are numbers separated by "." and rise from build to
// build: a version that does not rise above the one the server folder publishes, or a set the
// server folder holds that content.json no longer lists, is refused unless replacePublished.
//
// A published version never changes: when the earlier server folder holds a set's version and
// the set's files (by path and MD5) differ from it, the build is refused with the set and its
// changed files named, unless replacePublished is set. A published file list that is damaged
// (unreadable, or naming paths or MD5s no build makes) binds nothing, as no device can have
// installed it: it is replaced.
#include <optional>
#include <vector>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ostrelcontent {

// A fault of the source (or of the arguments): the text names the file and the problem.
class SourceError : public std::runtime_error {
public:
    explicit SourceError(const std::string& what) : std::runtime_error(what) {}
};

struct BuildOptions {
    std::filesystem::path source;
    std::filesystem::path server;
    std::string serverUrl;
    std::filesystem::path packaged;        // empty: no packaged folder
    std::filesystem::path packagedFiles;   // static files copied into the packaged folder
    std::string appVersion = "1.0.0";
    bool replacePublished = false;         // allow a changed set to keep a published version, a
                                           // version that does not rise, a set no longer listed
    std::filesystem::path builtin;         // the app's built-in resources (names the tables may
                                           // take from there); empty: none
};

// What a build changed in each set against the version the earlier server folder served.
struct SetReport {
    std::string key, version;
    std::optional<std::string> previousVersion;  // none: the set was not published before
    bool repaired = false;  // the server held this version with a damaged file list (all files count as added)
    std::vector<std::string> added, changed, removed;
};
struct BuildReport {
    std::vector<SetReport> sets;  // in content.json order
    std::vector<std::pair<std::string, std::string>> removedSets;  // key and version, no longer listed
};

// Builds the outputs. Throws SourceError for a bad source or unusable options (nothing is
// written then), std::runtime_error when writing fails (the outputs stay as they were).
BuildReport buildContent(const BuildOptions& options);

// The report as lines for the terminal: per set its key, version, and the files added,
// changed and removed.
std::string describeBuild(const BuildReport& report);

}  // namespace ostrelcontent
