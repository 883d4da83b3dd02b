// ostrel-content: builds the content-server folder and the packaged data folder from a
// content source folder (the formats are described in ContentBuilder.h and the README).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/AppOptions.h"
#include "tools/ostrel-content/ContentBuilder.h"
#include "tools/ostrel-content/ModelCommands.h"
#include "tools/ostrel-content/TargetCommands.h"

namespace {

// Printed first, ahead of the model and target texts, so it carries the "usage:" heading for all
// three.
const char* const kUsage =
    "usage: ostrel-content build SOURCE --server OUT_SERVER --server-url URL\n"
    "                            [--packaged OUT_PACKAGED [--packaged-files DIR] [--app-version V]]\n"
    "                            [--builtin DIR] [--replace-published]\n"
    "  SOURCE              content source folder (content.json and one folder per update set)\n"
    "  --server DIR        content-server folder to write (updateconfig.json, <key>/config.json, <key>/V<v>/)\n"
    "  --server-url URL    the address the server folder is served at (file://, http:// or https://)\n"
    "  --packaged DIR      also write a packaged data folder (updatesetting.json, the base set NormalRes)\n"
    "  --packaged-files D  static files copied into the packaged folder (e.g. deployment.json)\n"
    "  --app-version V     the app version written to updatesetting.json (default 1.0.0)\n"
    "  --builtin DIR       the app's built-in resources, where names the tables use may also lie\n"
    "                      (default: the app's own, data/builtin)\n"
    "  --replace-published rewrite a set whose files changed under a version the server already serves,\n"
    "                      publish a version that does not rise, remove sets no longer listed\n"
    "Every name the tables use must resolve and every picture, clip and model must decode; each\n"
    "problem is one line (file, row, name, what is missing), all of them at once.\n"
    "Exit status: 0 built, 2 bad arguments or a bad source (nothing written), 1 a write failed.\n";

// Prints the problem followed by the complete usage on stderr and returns 2, so main can end with
// a single return statement.
int usageError(const std::string& message) {
    std::fprintf(stderr, "ostrel-content: %s\n%s%s%s", message.c_str(), kUsage, ostrelcontent::kModelUsage,
                 ostrelcontent::kTargetUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("no command given");
    // Help is recognised only as the first argument and goes to stdout with status 0. After
    // `build`, "--help" is refused as an unknown option.
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        std::fputs(ostrelcontent::kModelUsage, stdout);
        std::fputs(ostrelcontent::kTargetUsage, stdout);
        return 0;
    }
    // inspect and preview receive the arguments after the command name, but target receives the
    // whole list and expects its own name at index 0.
    if (args[0] == "inspect") return ostrelcontent::inspectCommand({args.begin() + 1, args.end()});
    if (args[0] == "preview") return ostrelcontent::previewCommand({args.begin() + 1, args.end()});
    if (args[0] == "target") return ostrelcontent::targetCommand(args);
    if (args[0] != "build") return usageError("unknown command \"" + args[0] + "\"");

    ostrelcontent::BuildOptions o;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Captures i by reference, so taking a value also moves the loop past it. It returns false
        // when the option is the last argument, leaving `out` unchanged.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        // This list and the chain below must stay in step: the final else stores into appVersion,
        // so an option added here without its own branch would overwrite the app version. The
        // value is taken as it stands, even if it begins with a dash, and a repeated option keeps
        // its last value.
        if (a == "--server" || a == "--server-url" || a == "--packaged" || a == "--packaged-files" ||
            a == "--app-version" || a == "--builtin") {
            if (!value(v)) return usageError(a + " needs a value");
            if (a == "--server") o.server = v;
            else if (a == "--server-url") o.serverUrl = v;
            else if (a == "--packaged") o.packaged = v;
            else if (a == "--packaged-files") o.packagedFiles = v;
            else if (a == "--builtin") o.builtin = v;
            else o.appVersion = v;
        } else if (a == "--replace-published") {
            // The one option without a value; the argument after it is read normally.
            o.replacePublished = true;
        } else if (a.starts_with("-")) {
            return usageError("unknown option \"" + a + "\"");
        } else if (o.source.empty()) {
            // The first argument that is neither an option nor an option's value becomes the
            // source, wherever it stands among the options. A second one is refused.
            o.source = a;
        } else {
            return usageError("more than one source folder given");
        }
    }
    if (o.source.empty()) return usageError("no source folder given");
    // Filled in after the loop, so the default applies only when --builtin gave no path.
    if (o.builtin.empty()) o.builtin = Com::Ostrel::App::defaultDataRoot() / "builtin";
    if (o.server.empty()) return usageError("--server is needed");
    if (o.serverUrl.empty()) return usageError("--server-url is needed");
    // Static files are copied into the packaged folder, so naming them without that folder is
    // refused. These checks all run before buildContent is called.
    if (!o.packagedFiles.empty() && o.packaged.empty()) return usageError("--packaged-files needs --packaged");

    // Declared outside the try block because the summary at the end still needs it.
    ostrelcontent::BuildReport report;
    try {
        report = ostrelcontent::buildContent(o);
    } catch (const ostrelcontent::SourceError& e) {
        std::fprintf(stderr, "ostrel-content: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ostrel-content: writing failed: %s\n", e.what());
        return 1;
    }
    // The packaged folder is named only if one was given: "built out" or "built out and pkg", with
    // the build's description on the following lines.
    std::printf("ostrel-content: built %s%s%s\n%s", o.server.c_str(), o.packaged.empty() ? "" : " and ",
                o.packaged.c_str(), ostrelcontent::describeBuild(report).c_str());
    return 0;
}
