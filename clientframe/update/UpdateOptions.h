#pragma once
// The deployment settings of the content update (texts in "deployment.json", overridable with
// --set KEY=VALUE):
//   updateParallelDownloads       downloads in flight at once (1 to 16, default 4); 1 fetches
//                                 one file after the other, in list order
//   updateDocumentTimeoutSeconds  connect and stall time-out of the update's small documents
//                                 ("updateconfig.json", "config.json", "versionctrl.xml"), and
//                                 the connect time-out of file downloads (0.5 to 60, default 4)
//   updateDownloadStallSeconds    seconds without a byte after which a file download fails
//                                 (1 to 600, default 8)
// Values are read by the one rule of engine/core/Numbers.h (" 4" is 4, "4.0" is no whole
// number); a value that is not a number in its range is logged as an error and its default is
// used.
#include <string>

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateOptions {
    static constexpr const char* ParallelDownloadsKey = "updateParallelDownloads";
    static constexpr const char* DocumentTimeoutKey = "updateDocumentTimeoutSeconds";
    static constexpr const char* DownloadStallKey = "updateDownloadStallSeconds";

    int parallelDownloads = 4;
    double documentSeconds = 4;
    double downloadStallSeconds = 8;

    // The running engine's settings (the defaults without one).
    static UpdateOptions Current();
};

}  // namespace Com::Ostrel::OstrelClientFrame
