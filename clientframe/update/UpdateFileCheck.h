#pragma once
// The steps both content updaters share, each an awaited helper that returns its outcome:
// reads through the file loader, fetches of the update's documents with their short
// time-outs, and taking the outcomes of the per-entry chain (UpdateFileChain) in list order.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "clientframe/update/UpdateFileChain.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Result.h"
#include "engine/net/HttpRequest.h"

namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck {

using Bytes = LoaderManager::Bytes;

// The longest update document read: a longer one is cut there on the wire (never held whole)
// and counts as not received.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{32} << 20;

// Why a document fetched from `documentUrl` may not send the update to `address` (empty when it
// may): an address a server names must be http or https; a file:// address only comes from a
// document that was itself read from a file:// folder (a local content server), as a
// redirect to file:// is refused.
std::string WhyAddressRefused(const std::string& documentUrl, const std::string& address);

// The text in `column` of the file list's row for `key`; empty when either is missing.
std::string listCell(const XMLHandle::RowDictionary& dic, const std::string& key, const char* column);

// The rows of a server's file list `text`, keyed by "resPath", or why it is no file list: it
// is not XML, or it has no rows while its document element holds something else (an error
// page served in its place). An empty table ("<root/>") is an empty list.
engine::Result<XMLHandle::RowDictionary> ReadServerList(const std::string& text);

// Whether `s` is an MD5 as the lists carry it: 32 lowercase hexadecimal digits.
bool isMd5Text(const std::string& s);

// LoaderManager's local reads, awaited and started at once: the bytes, or nothing when the
// read failed (or the loader went away before it answered).
engine::FrameTask<std::optional<Bytes>> ReadLocal(std::string filepath);
engine::FrameTask<std::optional<Bytes>> ReadPackaged(std::string filepath);

// A GET of one of the update's small documents from the content server, with the update's
// short document time-outs (UpdateOptions), started at once: the body, or nothing after a
// failure, which is logged as url + "," + error, as the file loader's server reads are.
engine::FrameTask<std::optional<Bytes>> FetchDocument(std::string url);
// The same with a callback, called on a later frame; keep the request until then.
std::shared_ptr<engine::HttpRequest> StartDocumentFetch(const std::string& url,
                                                        std::function<void(std::optional<Bytes>)> answer);

// Takes `chain`'s outcomes in list order, each as soon as it is there (every finished one in
// the same frame): before entry i, and once after the last, `progress(i, total)`; for an
// entry that was compared and differed, the lines "需要更新，对比资源md5:" + its shown path +
// "," + its MD5 + "," + the list's MD5 and "等待MD5对比任务完成"; `fetched(i)` after each
// download. The first failed download ends it with that download's error (where: the path).
engine::FrameTask<engine::Status> TakeInOrder(std::shared_ptr<UpdateFileChain> chain,
                                              std::function<void(int done, int total)> progress,
                                              std::function<void(std::size_t i)> fetched);

}  // namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck
