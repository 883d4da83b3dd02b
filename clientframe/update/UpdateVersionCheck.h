#pragma once
// The version check: for every update set the update configuration names, which version is
// installed and which one the content server offers.
//
// The reads run one after another: local ones through LoaderManager, the server's documents
// with the update's short document time-outs (UpdateOptions). A check builds a fresh
// configuration and replaces `updateConfig` only when it completes, so the states change
// only then. A server configuration that is not one (not JSON, not an object, members of the
// wrong kind) counts as no answer: the stored copy is used, as when the server cannot be
// reached. An installed "config.json" that cannot be read counts as not installed (an error
// line; the set is fetched again). A check that cannot complete (no packaged setting, no
// configuration on the server nor a readable one locally) does not call back; it logs an
// error and tells the optional failure callback why.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/update/UpdateConfig.h"
#include "clientframe/update/UpdateState.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame {

class UpdateVersionCheck : public std::enable_shared_from_this<UpdateVersionCheck> {
public:
    using CheckCallBackFun = std::function<void(const UpdateConfig&)>;
    using FailCallBack = std::function<void(const std::string& reason)>;

    // The configuration of the last completed check; absent before the first.
    std::optional<UpdateConfig> updateConfig;
    CheckCallBackFun CheckCallBack;

    // Where a check takes the server's side from.
    enum class Source {
        Server,         // asks the server for its configuration and every set's version
        Stored,         // the stored configuration (the server did not answer a moment ago): offline
        LastAnswer,     // the server's answers of the last check that had them; only the installed
                        // versions are read again (the check right after a run)
    };
    // Runs a whole check and calls `CallBack(updateConfig)` when it completes, or `fail`
    // (when given) with the reason when it cannot. A new check supersedes one in flight.
    // LastAnswer without an earlier server answer asks the server.
    void CheckConfig(CheckCallBackFun CallBack, FailCallBack fail = {}, Source source = Source::Server);
    // Whether the last completed check had the server's configuration (false: it used the
    // stored copy, because the server did not answer or its answer was not a configuration).
    bool serverAnswered() const { return serverAnswered_; }
    // None without a configuration or key list, for a key not listed or without a server
    // version; UnLoad without a local version; Normal when both versions are the same text
    // (two absent ones too); Update otherwise.
    UpdateState GetResState(const std::string& key) const;
    // An update key names one folder of the writable data folder: not empty, no "/" or "\",
    // not "." or "..", not a content folder (respack, xml, json, txt, target) nor one of the
    // update's own folders.
    static bool IsSafeUpdateKey(const std::string& key);

private:
    using Bytes = LoaderManager::Bytes;

    void onServerConfig(std::uint64_t run, std::optional<Bytes> bytes);
    void onLocalConfig(std::uint64_t run, std::optional<Bytes> bytes);
    // The answers of one check's version files, by the position of their key.
    struct VersionAnswers {
        std::vector<std::optional<Bytes>> local, server;
        std::vector<bool> asked;
        int waiting = 0;
    };
    // Online: installed and server versions; offline: installed versions standing in for the
    // server's; installed only: the server's as they are in pending_.
    enum class Versions { Online, Offline, InstalledOnly };
    void readVersions(std::uint64_t run, Versions mode);
    void takeVersions(std::uint64_t run, VersionAnswers& answers, Versions mode);
    void complete(std::uint64_t run);
    void fail(std::uint64_t run, const std::string& reason);
    // Parses the configuration into pending_; false (after fail) when it is not valid.
    bool parseConfig(std::uint64_t run, const Bytes& bytes, const std::string& what);
    void usePending(UpdateConfig config);
    // False (with a log line, and the callback) when the key list is absent or empty.
    bool hasKeys(std::uint64_t run);

    std::uint64_t run_ = 0;
    FailCallBack failCallBack_;
    UpdateConfig pending_;
    bool pendingAnswered_ = false;
    bool serverAnswered_ = false;
    std::optional<UpdateConfig> lastAnswer_;  // the configuration of the last check the server answered
    std::vector<std::shared_ptr<engine::HttpRequest>> fetches_;  // the server reads in flight
    std::string configPath_;  // where the update configuration was fetched from
};

}  // namespace Com::Ostrel::OstrelClientFrame
