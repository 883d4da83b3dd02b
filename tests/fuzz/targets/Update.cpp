// The content update's documents from the server and the writable folder (the packaged
// update setting, the update configuration, a set's version document, a file list), and its
// move journal: whatever the journal says, nothing outside the writable folder changes.
#include <map>
#include <string>

#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateConfig.h"
#include "clientframe/update/UpdateFileCheck.h"
#include "clientframe/update/UpdateResourceHandle.h"
#include "clientframe/update/UpdateSetting.h"
#include "clientframe/update/UpdateTarget.h"
#include "engine/core/FileSystem.h"
#include "tests/fixtures/PowerCutFileSystem.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace Com::Ostrel::OstrelClientFrame;

OSTREL_FUZZ_TARGET("update-documents") {
    const std::string text = fuzz::text(fuzz::rest(input));
    switch (fuzz::selector(input) % 4) {
        case 0: (void)UpdateSetting::Read(text, "updatesetting.json"); break;
        case 1:
            if (auto config = UpdateConfig::Read(text, "updateconfig.json")) {
                if (config->ConfigServer) (void)UpdateConfig::FillFormat(*config->ConfigServer, "NormalRes");
            }
            break;
        case 2: (void)UpdateTarget::Read(text, "config.json"); break;
        default:
            if (auto list = UpdateFileCheck::ReadServerList(text)) {
                for (const auto& [path, row] : *list) {
                    (void)UpdateResourceHandle::IsAllowedResPath(path);
                    (void)UpdateFileCheck::isMd5Text(UpdateFileCheck::listCell(*list, path, "md5"));
                }
            }
            try {
                (void)XMLHandle::givexmlfortableStringID(text, "resPath");  // the installed list
            } catch (const std::exception&) {
                // An unreadable installed list counts as none.
            }
            break;
    }
}

OSTREL_FUZZ_TARGET("journal") {
    // The writable folder "/w" with an installed set, another set's list, a staged set, and
    // files beside it; the input is the journal a start finds there.
    testfixtures::PowerCutFileSystem disk;
    const char* list = R"(<root><info resPath="target/cat.txt" md5="8a7e3aa1d1e3b1c2fd9ba6c1b7ef3f21"/></root>)";
    disk.put("/w/Cards/versionctrl.xml", list);
    disk.put("/w/Cards/config.json", R"({"Version":"1"})");
    disk.put("/w/target/cat.txt", "cat");
    disk.put("/w/Other/versionctrl.xml", R"(<root><info resPath="txt/other.txt" md5="x"/></root>)");
    disk.put("/w/txt/other.txt", "other");
    disk.put("/w/UpdateStaging/Cards/target/cat.txt", "new cat");
    disk.put("/w/UpdateStaging/Cards/versionctrl.xml", list);
    disk.put("/victim.txt", "victim");
    disk.put("/outside/keep.txt", "keep");
    disk.put("/w/UpdateJournal.json", fuzz::text(input));
    auto outside = [&] {
        std::map<std::string, std::string> all = disk.tree("/");
        std::erase_if(all, [](const auto& entry) { return entry.first == "w/" || entry.first.starts_with("w/"); });
        return all;
    };
    const auto before = outside();
    {
        engine::FileSystem::Use use(disk);
        (void)UpdateResourceHandle::MoveCaches("/w", {}, true);
    }
    fuzz::check(outside() == before, "the journal changed nothing outside the writable folder");
}
