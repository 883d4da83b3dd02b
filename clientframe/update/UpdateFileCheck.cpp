#include "clientframe/update/UpdateFileCheck.h"

#include <memory>
#include <system_error>
#include <utility>

#include "clientframe/util/DynValue.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Workers.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck {

namespace fs = std::filesystem;
using engine::operator co_await;  // a LoaderRead is an engine operation

namespace {

// One read of the file loader as an operation a frame task awaits: done once the loader has
// answered, or once the loader is gone (its reads then never answer).
struct LoaderRead {
    explicit LoaderRead(std::string what_) : what(std::move(what_)) {}
    engine::Ref<LoaderManager> loader = LoaderManager::Instance();
    std::optional<std::optional<Bytes>> answer;
    std::string what;

    bool isDone() const { return answer.has_value() || !loader; }
    const std::string& description() const { return what; }
    LoaderManager::LoadCallBack into(const std::shared_ptr<LoaderRead>& self) {
        return [self](std::optional<Bytes> bytes) { self->answer = std::move(bytes); };
    }
    std::optional<Bytes> take() { return answer ? std::move(*answer) : std::nullopt; }
};

// The read's answer once it is there.
engine::FrameTask<std::optional<Bytes>> answerOf(std::shared_ptr<LoaderRead> read) {
    co_await read;
    co_return read->take();
}

// The MD5 of a file that may be missing: empty for a missing one, an error for one that
// cannot be read. Any thread.
engine::Result<std::string> md5IfThere(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::string();
    try {
        return LoaderManager::GetMD5HashFromFile(file);
    } catch (const std::exception& e) {
        return engine::Error(file.string(), e.what());
    }
}

std::string md5OrWarn(const engine::Result<std::string>& md5) {
    if (md5) return *md5;
    engine::Log::Warning(md5.error().why);
    return {};
}

}  // namespace

std::string listCell(const XMLHandle::RowDictionary& dic, const std::string& key, const char* column) {
    const DynValue* row = dic.get(key);
    const DynValue* v = row && row->isMap() ? row->find(column) : nullptr;
    return v ? v->asText() : std::string();
}

engine::FrameTask<std::optional<Bytes>> ReadLocal(std::string filepath) {
    auto read = std::make_shared<LoaderRead>("local read of " + filepath);
    read->loader->loadFileForLocal(filepath, read->into(read));
    return answerOf(std::move(read));
}

engine::FrameTask<std::optional<Bytes>> ReadPackaged(std::string filepath) {
    auto read = std::make_shared<LoaderRead>("packaged read of " + filepath);
    read->loader->loadFileForPackagedData(filepath, read->into(read));
    return answerOf(std::move(read));
}

engine::FrameTask<std::optional<Bytes>> ReadServer(std::string url) {
    auto read = std::make_shared<LoaderRead>("GET " + url);
    read->loader->loadFileForCDN(url, read->into(read));
    return answerOf(std::move(read));
}

bool hashesAtOnce(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    return ec || size <= kInlineHashBytes;
}

engine::FrameTask<std::string> Md5Of(fs::path file) {
    if (hashesAtOnce(file)) co_return md5OrWarn(md5IfThere(file));
    auto hashing = engine::Workers::current().run("MD5 of " + file.string(), [file] { return md5IfThere(file); });
    engine::Result<std::string> md5 = co_await hashing;
    co_return md5OrWarn(md5);
}

engine::FrameTask<engine::Status> DownloadVerified(std::string url, fs::path incoming, fs::path target, std::string md5,
                                                   double stallSeconds) {
    auto request = engine::HttpRequest::get(url);
    if (stallSeconds > 0) request->timeouts(stallSeconds, stallSeconds);
    request->downloadTo(incoming);
    request->send();
    co_await request;
    if (!request->error().empty()) co_return engine::Error(url, request->error());
    request.reset();
    auto hashing = Md5Of(incoming);
    const std::string got = co_await std::move(hashing);
    if (got != md5) co_return engine::Error(url, "MD5 " + got + " is not the listed " + md5);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::rename(incoming, target, ec);
    if (ec) co_return engine::Error(target.string(), ec.message());
    co_return engine::Status();
}

}  // namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck
