#pragma once
// The steps both content updaters share, each an awaited helper that returns its outcome:
// reads through the file loader, the MD5 of a stored file (on the engine's workers unless the
// file is small), and a download that is streamed to a scratch file, checked against the
// listed MD5 and only then renamed over its destination.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "clientframe/loader/LoaderManager.h"
#include "clientframe/table/XMLHandle.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Result.h"

namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck {

using Bytes = LoaderManager::Bytes;

// The text in `column` of the file list's row for `key`; empty when either is missing.
std::string listCell(const XMLHandle::RowDictionary& dic, const std::string& key, const char* column);

// LoaderManager's reads, awaited: the bytes, or nothing when the read failed (or the loader
// went away before it answered).
engine::FrameTask<std::optional<Bytes>> ReadLocal(std::string filepath);
engine::FrameTask<std::optional<Bytes>> ReadPackaged(std::string filepath);
engine::FrameTask<std::optional<Bytes>> ReadServer(std::string url);

// Files up to this size are hashed at once on the main thread (well under a millisecond); a
// job of their own would cost more than the hash, and the update a frame per file.
inline constexpr std::uintmax_t kInlineHashBytes = 256 * 1024;

// Whether `file` is hashed at once: it is missing (nothing to hash) or small.
bool hashesAtOnce(const std::filesystem::path& file);

// The MD5 of `file`: the empty text when it does not exist or cannot be read (a failed hash
// is logged as a warning). Small files are hashed at once, others on the engine's workers.
engine::FrameTask<std::string> Md5Of(std::filesystem::path file);

// Streams `url` into `incoming`, checks its MD5 against `md5` and renames it over `target`
// (creating its folder). On failure the error names the URL (or the target) and says what
// went wrong; `target` is then untouched. `stallSeconds` > 0 overrides the request's
// time-outs. `incoming` is gone once the rename succeeded; after a failure the caller
// removes its scratch folder.
engine::FrameTask<engine::Status> DownloadVerified(std::string url, std::filesystem::path incoming,
                                                   std::filesystem::path target, std::string md5, double stallSeconds);

}  // namespace Com::Ostrel::OstrelClientFrame::UpdateFileCheck
