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
//   updateDocumentDeadlineSeconds the longest one of the small documents may take, however its
//                                 bytes come (1 to 600, default 7: a few seconds beyond the
//                                 connect and stall time-outs)
//   updateDownloadMinBytesPerSecond  a file download that brings fewer bytes a second than
//                                 this, on average over the window below, fails (0 to 10000000,
//                                 default 1024: far below a slow phone network; 0 turns it off)
//   updateDownloadRateWindowSeconds  that window (1 to 600, default 8)
// Values are read by the one rule of engine/core/Numbers.h (" 4" is 4, "4.0" is no whole
// number); a value that is not a number in its range is logged as an error and its default is
// used.
#include <string>

namespace Com::Ostrel::OstrelClientFrame {

struct UpdateOptions {
    static constexpr const char* ParallelDownloadsKey = "updateParallelDownloads";
    static constexpr const char* DocumentTimeoutKey = "updateDocumentTimeoutSeconds";
    static constexpr const char* DownloadStallKey = "updateDownloadStallSeconds";
    static constexpr const char* DocumentDeadlineKey = "updateDocumentDeadlineSeconds";
    static constexpr const char* DownloadMinRateKey = "updateDownloadMinBytesPerSecond";
    static constexpr const char* DownloadRateWindowKey = "updateDownloadRateWindowSeconds";

    int parallelDownloads = 4;
    double documentSeconds = 4;
    double downloadStallSeconds = 8;
    double documentDeadlineSeconds = 7;
    double downloadMinBytesPerSecond = 1024;
    double downloadRateWindowSeconds = 8;

    // The running engine's settings (the defaults without one).
    static UpdateOptions Current();
};

}  // namespace Com::Ostrel::OstrelClientFrame
