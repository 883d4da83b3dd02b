/*
 * Starts the content updaters' file-loader reads and document requests, and decides whether what
 * arrives can be used. Each read or fetch begins inside the plain function called, which hands the
 * pending operation to an answerOf coroutine or to a callback; a failure arrives there as nothing.
 * ReadServerList turns a fetched text into rows, which listCell looks into and isMd5Text helps to
 * check. TakeInOrder comes last and turns the results of an UpdateFileChain into progress calls,
 * log lines and one final status.
 */
#include "clientframe/update/UpdateFileCheck.h"

#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include <pugixml.hpp>

#include "clientframe/update/UpdateOptions.h"
#include "clientframe/util/DynValue.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Workers.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck {

namespace fs = std::filesystem;

namespace {

// One read of the file loader as an operation a frame task awaits.
using Read = engine::Operation<std::optional<Bytes>>;

// The loader's callback that ends `read` with its answer. Should the loader go away before it
// answers (its reads then never do), the read ends with nothing once the loader's last copy of
// the callback is gone.
LoaderManager::LoadCallBack answerInto(const std::shared_ptr<Read>& read) {
    // The destructor also runs after a normal answer and calls finish once more, so this relies on
    // the first answer standing. The weak pointer keeps the callback from holding the read alive:
    // once nobody waits, lock() gives null and a late answer is dropped.
    struct Unanswered {
        std::weak_ptr<Read> read;
        ~Unanswered() {
            if (auto r = read.lock()) r->finish(std::optional<Bytes>());
        }
    };
    // Copies of the callback must share one guard: held by value, it would end the read as soon as
    // the first copy was destroyed.
    auto guard = std::make_shared<Unanswered>();
    guard->read = read;
    return [guard](std::optional<Bytes> bytes) {
        if (auto r = guard->read.lock()) r->finish(std::move(bytes));
    };
}

// The read's answer once it is there.
engine::FrameTask<std::optional<Bytes>> answerOf(std::shared_ptr<Read> read) {
    engine::Result<std::optional<Bytes>> answer = co_await read;
    co_return answer ? std::move(*answer) : std::nullopt;
}

// A GET of one of the update's documents, sent with the short document time-outs.
std::shared_ptr<engine::HttpRequest> sendDocumentRequest(const std::string& url) {
    const UpdateOptions options = UpdateOptions::Current();
    auto request = engine::HttpRequest::get(url);
    // The deadline never falls below the stall time-out: with documentSeconds at 20 and the
    // deadline left at 7, max gives 20, so the total limit does not cut off a wait still allowed.
    request->timeouts(options.documentSeconds, options.documentSeconds)
        .deadline(std::max(options.documentDeadlineSeconds, options.documentSeconds))
        .maxBody(kMaxDocumentBytes)
        .send();
    return request;
}

void logFetchFailure(const engine::HttpRequest& r) { engine::Log::Error(r.url() + "," + r.error().why); }

// A document's body as the request `r` brought it (`got`, taken out of it: no copy), or nothing
// after a failure or a body cut at the document limit (a document that long is no document of
// the update).
std::optional<Bytes> bodyOf(const engine::HttpRequest& r, engine::Result<engine::HttpResponse> got) {
    if (!got) {
        logFetchFailure(r);
        return std::nullopt;
    }
    // A cut body still arrives as a successful response, so without this test its first part would
    // be parsed as the whole document.
    if (got->truncated) {
        engine::Log::Error("{0},the document is longer than {1} bytes; it is not read", r.url(), kMaxDocumentBytes);
        return std::nullopt;
    }
    return std::move(got->body);
}

}  // namespace

std::string listCell(const XMLHandle::RowDictionary& dic, const std::string& key, const char* column) {
    const DynValue* row = dic.get(key);
    // A row that is not a map counts as missing. Callers cannot tell a missing cell from an empty
    // one; isMd5Text refuses both.
    const DynValue* v = row && row->isMap() ? row->find(column) : nullptr;
    return v ? v->asText() : std::string();
}

engine::Result<XMLHandle::RowDictionary> ReadServerList(const std::string& text) {
    try {
        XMLHandle::RowDictionary rows = XMLHandle::givexmlfortableStringID(text, "resPath");
        if (!rows.empty()) return rows;
        // Parsed a second time only when there are no rows, to tell an empty table from another
        // document. A top element holding just blanks and comments passes; an html element with a
        // body child is refused.
        const std::shared_ptr<pugi::xml_document> doc = XMLHandle::parsexml(text);
        const pugi::xml_node top = doc->document_element();
        for (const pugi::xml_node& child : top.children()) {
            const bool blank = child.type() == pugi::node_pcdata &&
                               std::string_view(child.value()).find_first_not_of(" \t\r\n") == std::string_view::npos;
            if (!blank && child.type() != pugi::node_comment) {
                return engine::Error::because("it is no file list: <" + std::string(top.name()) + "> holds no entries but other content");
            }
        }
        return rows;
    } catch (const std::exception& e) {
        return engine::Error::because(e.what());
    }
}

std::string WhyAddressRefused(const std::string& documentUrl, const std::string& address) {
    auto scheme = [](const std::string& url) {
        std::string out;
        // Lowers ASCII letters only, so "HTTPS:" gives "https" whatever the locale. An address
        // without a colon gets an empty scheme and is refused below.
        for (char c : url.substr(0, url.find(':'))) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return url.find(':') == std::string::npos ? std::string() : out;
    };
    const std::string given = scheme(address);
    if (given == "http" || given == "https") return {};
    if (given == "file" && scheme(documentUrl) == "file") return {};
    return "it names the address \"" + address.substr(0, 200) + "\", which is not http or https";
}

bool isMd5Text(const std::string& s) {
    // Upper-case digits fail too, because digests are compared as plain text.
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

engine::FrameTask<std::optional<Bytes>> ReadLocal(std::string filepath) {
    auto read = std::make_shared<Read>("local read of " + filepath);
    // The loader's callback holds the read weakly; the pointer moved into answerOf's coroutine
    // frame is what keeps it alive until the answer.
    LoaderManager::Instance()->loadFileForLocal(filepath, answerInto(read));
    return answerOf(std::move(read));
}

engine::FrameTask<std::optional<Bytes>> ReadPackaged(std::string filepath) {
    auto read = std::make_shared<Read>("packaged read of " + filepath);
    LoaderManager::Instance()->loadFileForPackagedData(filepath, answerInto(read));
    return answerOf(std::move(read));
}

std::shared_ptr<engine::HttpRequest> StartDocumentFetch(const std::string& url,
                                                        std::function<void(std::optional<Bytes>)> answer) {
    auto request = sendDocumentRequest(url);
    request->onComplete([answer = std::move(answer)](engine::HttpRequest& r) {
        std::optional<Bytes> body = bodyOf(r, r.take());
        if (answer) answer(std::move(body));
    });
    return request;
}

namespace {
engine::FrameTask<std::optional<Bytes>> answerOf(std::shared_ptr<engine::HttpRequest> request) {
    // The by-value parameter keeps the request alive across the wait; bodyOf still needs its URL
    // and error afterwards.
    engine::Result<engine::HttpResponse> got = co_await request;
    co_return bodyOf(*request, std::move(got));
}
}  // namespace

engine::FrameTask<std::optional<Bytes>> FetchDocument(std::string url) {
    // Sent now, not when the task is first awaited.
    return answerOf(sendDocumentRequest(url));
}

engine::FrameTask<engine::Status> TakeInOrder(std::shared_ptr<UpdateFileChain> chain,
                                              std::function<void(int done, int total)> progress,
                                              std::function<void(std::size_t i)> fetched) {
    const int total = static_cast<int>(chain->size());
    // There is no loop condition, so that progress also runs with i == total: two entries give
    // (0,2), (1,2), (2,2), and an empty chain gives (0,0), then success.
    for (int i = 0;; ++i) {
        if (progress) progress(i, total);
        if (i >= total) co_return engine::Status();
        const auto& next = chain->outcome(static_cast<std::size_t>(i));
        engine::Result<UpdateFileOutcome> taken = co_await next;
        if (!taken) co_return taken.error();
        const UpdateFileOutcome& out = *taken;
        const UpdateFileEntry& entry = chain->entry(static_cast<std::size_t>(i));
        // A hash problem is logged but does not end the loop; the download result below decides.
        if (!out.hashProblem.empty()) engine::Log::Warning("GetMD5HashFromFile() fail,error:" + out.hashProblem);
        if (!out.fetched) continue;
        engine::Log::Info("需要更新，对比资源md5:" + entry.shown + "," + out.storedMd5 + "," + entry.smd5);
        engine::Log::Info("等待MD5对比任务完成");
        // Tested before the callback, so fetched(i) runs for successful downloads only.
        if (!out.download) co_return engine::Error(entry.path, out.download.error().why);
        if (fetched) fetched(static_cast<std::size_t>(i));
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck
