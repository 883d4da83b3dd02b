/*
 * Wraps callback reads as operations a frame task can await, and adds the list parsing and
 * in-order waiting built on them. Each read function makes a shared Answer, starts the read with a
 * callback that fills it, and passes it to answerOf, which waits for it and moves the bytes out. A
 * failed read travels as an empty optional, a bad list or failed download as an engine error.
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
using engine::operator co_await;  // an Answer is an engine operation

namespace {

// One read (of the file loader, or of a document from the server) as an operation a frame task
// awaits: done once it has answered, or once the loader that reads is gone (its reads then
// never answer).
struct Answer {
    explicit Answer(std::string what_) : what(std::move(what_)) {}
    engine::Ref<LoaderManager> loader;             // a read of the file loader
    std::shared_ptr<engine::HttpRequest> request;  // or a document fetch, kept until it answers
    // Two levels: the outer optional is empty until the callback has run, the inner one is empty
    // when the read answered with a failure.
    std::optional<std::optional<Bytes>> answer;
    std::string what;

    // With a request set, only its answer ends the wait; the loader test applies to loader reads
    // alone. So one of the two must be set before the Answer is first awaited.
    bool isDone() const { return answer.has_value() || (!request && !loader); }
    const std::string& description() const { return what; }
    LoaderManager::LoadCallBack into(const std::shared_ptr<Answer>& self) {
        // The callback shares ownership, so an answer that comes after the awaiting task is gone
        // still writes into a live object.
        return [self](std::optional<Bytes> bytes) { self->answer = std::move(bytes); };
    }
    // Moves the bytes out, so call it once. A read that ended unanswered gives the same empty
    // result as a failed one.
    std::optional<Bytes> take() { return answer ? std::move(*answer) : std::nullopt; }
};

// The read's answer once it is there.
engine::FrameTask<std::optional<Bytes>> answerOf(std::shared_ptr<Answer> read) {
    co_await read;
    co_return read->take();
}

}  // namespace

std::string listCell(const XMLHandle::RowDictionary& dic, const std::string& key, const char* column) {
    const DynValue* row = dic.get(key);
    const DynValue* v = row && row->isMap() ? row->find(column) : nullptr;
    return v ? v->asText() : std::string();
}

engine::Result<XMLHandle::RowDictionary> ReadServerList(const std::string& text) {
    try {
        XMLHandle::RowDictionary rows = XMLHandle::givexmlfortableStringID(text, "resPath");
        if (!rows.empty()) return rows;
        // No rows can mean an empty list or some other document, so the text is parsed again to
        // look at what the top element holds. Blank text and comments are ignored: "<root>
        // </root>" passes as empty, while an <html> page with a <body> is refused.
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

bool isMd5Text(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Not a coroutine itself: the read starts during the call, before anyone awaits the task, so a
// caller can start several reads and then await them in turn.
engine::FrameTask<std::optional<Bytes>> ReadLocal(std::string filepath) {
    auto read = std::make_shared<Answer>("local read of " + filepath);
    read->loader = LoaderManager::Instance();
    read->loader->loadFileForLocal(filepath, read->into(read));
    return answerOf(std::move(read));
}

engine::FrameTask<std::optional<Bytes>> ReadPackaged(std::string filepath) {
    auto read = std::make_shared<Answer>("packaged read of " + filepath);
    read->loader = LoaderManager::Instance();
    read->loader->loadFileForPackagedData(filepath, read->into(read));
    return answerOf(std::move(read));
}

std::shared_ptr<engine::HttpRequest> StartDocumentFetch(const std::string& url,
                                                        std::function<void(std::optional<Bytes>)> answer) {
    const double seconds = UpdateOptions::Current().documentSeconds;
    auto request = engine::HttpRequest::get(url);
    request->timeouts(seconds, seconds).onComplete([answer = std::move(answer)](engine::HttpRequest& r) {
        if (!r.error().empty()) engine::Log::Error(r.url() + "," + r.error());
        // The error text alone decides: an empty body without an error is still an answer, not a
        // failure.
        if (answer) answer(r.error().empty() ? std::optional<Bytes>(r.data()) : std::nullopt);
    });
    request->send();
    return request;
}

engine::FrameTask<std::optional<Bytes>> FetchDocument(std::string url) {
    auto read = std::make_shared<Answer>("GET " + url);
    read->request = StartDocumentFetch(url, read->into(read));
    return answerOf(std::move(read));
}

engine::FrameTask<engine::Status> TakeInOrder(std::shared_ptr<UpdateFileChain> chain,
                                              std::function<void(int done, int total)> progress,
                                              std::function<void(std::size_t i)> fetched) {
    const int total = static_cast<int>(chain->size());
    // The end test sits after the progress call, so two entries report 0, 1 and 2 of 2, and an
    // empty chain reports 0 of 0 once before it succeeds.
    for (int i = 0;; ++i) {
        if (progress) progress(i, total);
        if (i >= total) co_return engine::Status();
        const auto& next = chain->outcome(static_cast<std::size_t>(i));
        UpdateFileOutcome out = co_await next;
        const UpdateFileEntry& entry = chain->entry(static_cast<std::size_t>(i));
        // A hash problem is only logged; whether the loop goes on depends on the download.
        if (!out.hashProblem.empty()) engine::Log::Warning(out.hashProblem);
        if (!out.fetched) continue;
        engine::Log::Info("需要更新，对比资源md5:" + entry.shown + "," + out.md5 + "," + entry.smd5);
        engine::Log::Info("等待MD5对比任务完成");
        // Checked after the two log lines, so a failed download is logged as a difference too, but
        // `fetched` is not called for it.
        if (!out.download) co_return out.download;
        if (fetched) fetched(static_cast<std::size_t>(i));
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck
