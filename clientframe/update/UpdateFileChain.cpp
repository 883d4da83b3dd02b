/*
 * Splits the entries into those to hand to the download service and those already settled, and
 * gives each entry one outcome at its own index. All of this happens in the constructor, so every
 * outcome slot is filled when it returns.
 */
#include "clientframe/update/UpdateFileChain.h"

#include <utility>

namespace Com::Ostrel::OstrelClientFrame {

UpdateFileChain::UpdateFileChain(std::vector<UpdateFileEntry> entries, Options options,
                                 std::function<engine::Status()> afterAll, std::string afterWhat)
    : entries_(std::move(entries)) {
    std::vector<engine::DownloadFile> files;
    std::vector<std::size_t> fetched;  // the entries the downloads are for, in their order
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const UpdateFileEntry& e = entries_[i];
        if (e.listed) continue;
        files.push_back({e.url, e.file, e.smd5, true});
        // With entries 0, 1, 2 and only 1 listed, this holds {0, 2}, so the outcome of download 1
        // goes to slot 2.
        fetched.push_back(i);
    }
    engine::DownloadOptions download;
    download.lanes = options.parallel;
    download.connectSeconds = options.connectSeconds;
    download.stallSeconds = options.stallSeconds;
    download.minBytesPerSecond = options.minBytesPerSecond;
    download.rateWindowSeconds = options.rateWindowSeconds;
    download.durable = false;
    download.stopAfterFailure = true;
    outcomes_.resize(entries_.size());
    // An afterAll with no files still needs the service to run it; with neither, downloads_ stays
    // empty and afterAll_ null.
    if (!files.empty() || afterAll) {
        downloads_.emplace(std::move(files), download, std::move(afterAll), std::move(afterWhat));
        for (std::size_t k = 0; k < fetched.size(); ++k) outcomes_[fetched[k]] = downloads_->outcome(k);
        afterAll_ = downloads_->afterAll();
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (outcomes_[i]) continue;
        // Nothing to compare or fetch: the outcome is there at once, not a frame later.
        outcomes_[i] = std::make_shared<engine::Operation<UpdateFileOutcome>>("update of " + entries_[i].shown);
        outcomes_[i]->finish(UpdateFileOutcome{});
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame
