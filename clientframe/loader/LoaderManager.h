#pragma once
// The client framework's raw file access: reads by relative path from the writable data
// folder with fallback to the packaged one, reads from the content server, whole-file writes
// (at once or on a worker thread with a completion callback), MD5 of stored files, folder
// clearing and merging, and DES encryption of files keyed by the file's own name. It hands
// out and takes in byte arrays and knows nothing of tables or packs.
//
// Every read goes through the engine's HTTP facility, local files too (as file:// URLs), so
// a file inside the app package reads the same way as a file on disk or on the server. Reads
// call back exactly once, always on a later frame, with the bytes or with nothing
// (std::nullopt, which differs from an empty file). A read is never blocking: where a folder
// is a plain folder of the device (the writable one always, the packaged one except on
// Android) and nothing lies at the path, no request is made for it: a local read goes on to
// the packaged folder at once, and a file in neither folder is answered with nothing on the
// next frame. So the normal fallback costs no frame of its own and logs nothing; a file that
// is there but cannot be read fails its request, which logs the failure as a warning.
//
// Relative paths (reads, local writes, file information, savefile) must stay inside their
// folder (engine::SafePath): anything else is refused with an error line and touches
// nothing. Writes are whole or nothing: the bytes go to a temp file beside the target, which
// then replaces it, so a failed or interrupted write never leaves a half file under the
// target's name and never leaves the tail of a longer old file.
//
// Errors: synchronous writes and the folder operations raise the file system's error
// (std::filesystem::filesystem_error or std::runtime_error); GetMD5HashFromFile raises
// std::runtime_error("GetMD5HashFromFile() fail,error:" + reason); the cipher operations
// raise std::runtime_error with the reason (missing key pieces, a key or IV that is not
// 8 bytes, a ciphertext whose length or padding is wrong).
//
// Threads: everything is for the main thread except GetMD5HashFromFile and the cipher
// operations (no state; any thread, the cipher operations once an engine's deployment
// settings are current). An asynchronous write is a job of the engine's workers
// (Workers::runToEnd): the worker writes the temp file, syncs it and renames it into place
// (engine::AtomicFile); its end is delivered on the main thread, where EndWrite takes the path
// out of waitTag. A loader destroyed with writes in flight does not wait for them: each still
// ends whole or not at all (the workers run it to its end, also when the engine shuts down),
// and nobody is called back.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "clientframe/util/DynValue.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Component.h"
#include "engine/core/FrameTask.h"
#include "engine/core/Operation.h"
#include "engine/core/OrderedMap.h"
#include "engine/core/Ref.h"

namespace Com::Ostrel::OstrelClientFrame {

class LoaderManager final : public engine::Component {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Receives the bytes read, or nothing when the read failed.
    using LoadCallBack = std::function<void(std::optional<Bytes>)>;
    // The continuation of one local read: (isload, filepath, callbackfun, bytes).
    using FindFun = std::function<void(bool, const std::string&, const LoadCallBack&, std::optional<Bytes>)>;
    // Completion of an asynchronous write; `ok` tells whether the file was written whole.
    using SaveCallBack = std::function<void(bool ok)>;

    // Deployment settings holding the two fixed five-letter pieces of the cipher key text.
    static constexpr const char* CipherPieceAKey = "fileCipherPieceA";
    static constexpr const char* CipherPieceBKey = "fileCipherPieceB";

    // Travels with one asynchronous write to its completion.
    struct AsyncState {
        std::string path;  // the absolute path being written
        // The open temp file beside `path`, which the worker fills and renames into place.
        std::optional<engine::AtomicFile::StagedWrite> sw;
        Bytes bytes;       // what the worker writes
        bool ok = false;   // set by EndWrite: the file is in place
        // The worker's write; EndWrite runs when it is done. Empty for a write that could not
        // begin.
        std::shared_ptr<engine::Operation<>> work;
    };

    LoaderManager() = default;
    LoaderManager(const LoaderManager&) = delete;
    LoaderManager& operator=(const LoaderManager&) = delete;

    // The live instance; when there is none, a new scene object "LoaderManager" (a root of
    // the active scene) with this component. It does not survive a scene change on its own.
    static engine::Ref<LoaderManager> Instance();

    // The absolute paths whose asynchronous writes are still in flight. A path stands in it
    // once per write in flight.
    const std::vector<std::string>& waitTag() const { return waitTag_; }

    // ---- Folder addresses (each ends in "/") ----

    // Read URL of the writable data folder: "file://" + folder + "/" (the folder is absolute,
    // so the URL reads "file:///..."); characters that a URL cannot carry are %-encoded.
    std::string writableDataUrl() const;
    // Read URL of the packaged data folder: "file://" + folder + "/"; on Android
    // "jar:file://" + package + "!/assets/". Empty when the app has no packaged folder.
    std::string packagedDataUrl() const;
    // Plain path of the writable data folder, for writes.
    std::string writableDataPath() const;

    // ---- Reads ----

    // Reads writableDataUrl + filepath, else packagedDataUrl + filepath; one callback.
    void loadFileForLocal(const std::string& filepath, LoadCallBack callbackfun);
    // Reads packagedDataUrl + filepath only.
    void loadFileForPackagedData(const std::string& filepath, LoadCallBack callbackfun);
    // GET of a full server address; a failure logs url + "," + error and delivers nothing.
    void loadFileForCDN(const std::string& url, LoadCallBack callbackfun);

    // The read task: GET targetpath + filepath, then findfun(true, ..., body) on success or
    // findfun(false, ..., nothing) on failure (only when a callback is present).
    engine::FrameTask<> loadfileforlocal(std::string targetpath, std::string filepath, LoadCallBack callbackfun,
                                       FindFun findfun);
    // Delivers the bytes, or retries in the packaged data folder.
    void findWritableDataPath(bool isload, const std::string& filepath, const LoadCallBack& callbackfun,
                              std::optional<Bytes> bytes);
    // Delivers the bytes, or nothing.
    void findPackagedDataPath(bool isload, const std::string& filepath, const LoadCallBack& callbackfun,
                              std::optional<Bytes> bytes);

    // ---- Writes ----

    // Writes writableDataPath + "/" + filepath whole, creating missing folders; an old file
    // is replaced entirely. False (an error line, nothing written) for a refused path;
    // file-system failures raise.
    bool saveFileForLocal(const std::string& filepath, const Bytes& bytes);
    // The same target, written on a worker thread; the callback runs on a later frame once
    // the write has ended (with ok = false when it failed or the path was refused). No
    // callback runs when this component is destroyed first.
    void SaveFileForLocalAsync(const std::string& filepath, Bytes bytes);
    void SaveFileForLocalAsync(const std::string& filepath, Bytes bytes, std::function<void()> callback);
    void SaveFileForLocalAsync(const std::string& filepath, Bytes bytes, SaveCallBack callback);
    // Frame task: adds savepath to waitTag, begins the write, waits for it to end (EndWrite
    // has taken savepath out of waitTag), then calls back.
    engine::FrameTask<> WaitSaveFileForPathAsync(std::string savepath, Bytes bytes, std::function<void()> callback);
    engine::FrameTask<> WaitSaveFileForPathAsync(std::string savepath, Bytes bytes, SaveCallBack callback);
    // Begins the asynchronous write of an absolute path (missing folders are created): the
    // temp file is made here, one of the engine's workers fills, syncs and renames it, and
    // EndWrite runs on the main thread when it is done. A write that cannot begin (a path that
    // is not absolute or names no file, a folder or temp file that cannot be made) is logged
    // as an error and ended at once. Returns the write's state.
    std::shared_ptr<AsyncState> SaveFileForPathAsync(const std::string& savepath, Bytes bytes);
    // Completion of one asynchronous write (main thread): notes whether the file is in place
    // (logging a failure as an error) and removes the state's path once from waitTag.
    void EndWrite(const std::shared_ptr<AsyncState>& result);
    // Writes an absolute path whole, replacing an existing file. It does not create folders:
    // a missing folder raises, as does a path that is not absolute.
    static void saveFileToPath(const std::string& filepath, const Bytes& bytes);

    // ---- File information ----

    // The entry for writableDataPath + "/" + filepath (it need not exist); nothing, with an
    // error line, for a refused path.
    std::optional<std::filesystem::directory_entry> giveFileInfoForLocalPath(const std::string& filepath) const;
    // The MD5 text of that file; empty when it does not exist or the path is refused.
    std::string giveFileMd5ForPath(const std::string& filepath) const;
    // MD5 of the whole file, read in fixed-size pieces, as 32 lowercase hex digits.
    static std::string GetMD5HashFromFile(const std::filesystem::path& fileInfo);

    // ---- Encryption ----
    // Key text: fname + piece A + fname + piece B + fname (pieces from the deployment
    // settings). Key: the first 8 characters; IV: the 8 characters starting 9 before its end.
    // DES in CBC mode with PKCS#7 padding.

    static Bytes EncryptDES(const Bytes& data, const std::string& fname);
    // The text's UTF-8 bytes (no byte-order mark), encrypted.
    static Bytes EncryptDES(const std::string& data, const std::string& fname);
    // The plaintext as UTF-8 text: a byte-order mark at its start (UTF-8, UTF-16 or UTF-32,
    // either byte order) selects the encoding and is dropped; invalid sequences read as U+FFFD.
    static std::string DecryptDES(const Bytes& byEnc, const std::string& fname);
    // A new array as long as byEnc: the plaintext at its start, zero bytes after it.
    static Bytes DecryptDESbyte(const Bytes& byEnc, const std::string& fname);
    // Encrypts under fname and stores the result with savefile.
    bool encryption(const Bytes& bytes, const std::string& fname, const std::string& type, const std::string& path);
    bool encryption(const std::string& tstr, const std::string& fname, const std::string& type,
                    const std::string& path);
    // Writes packaged data folder + "/" + path + fname + type whole, replacing an existing
    // file (`path` ends in "/" or is empty; `type` is the extension with its dot). The folder
    // must exist. False (an error line, nothing written) for a refused path or when the app
    // has no packaged folder; file-system failures raise.
    bool savefile(const Bytes& ebytes, const std::string& fname, const std::string& type, const std::string& path);

    // ---- Directories ----
    // Symbolic links are never followed: a link is removed or moved as the link itself.

    // When the folder exists: removes everything inside it and, with deleteSelf, itself.
    static void ClearAllDirectory(const std::filesystem::path& TargetPath, bool deleteSelf);
    // Each subfolder in turn (cleared, then removed), then each file directly inside.
    // Nothing for an absent folder (an empty or missing path).
    static void ClearDirectoryFile(const std::filesystem::directory_entry& directoryInfo);
    // Nothing when either path is empty or the source folder does not exist; else the next form.
    static void MoveAndReplaceFileForDirectory(const std::filesystem::path& SourceDirectory,
                                               const std::filesystem::path& TargetDirectory);
    // Moves the source folder whole to a target that does not exist; merges it into one that
    // does (next form) and then removes the source, which raises when subfolders remain.
    static void MoveAndReplaceFileForDirectory(const std::filesystem::directory_entry& SourceDirectoryInfo,
                                               const std::filesystem::path& TargetDirectory);
    // Moves each file directly inside the source into the target, replacing same-named files;
    // logs target, file name and destination for each.
    static void MoveAndReplaceFileForDirectory(const std::filesystem::directory_entry& SourceDirectoryInfo,
                                               const std::filesystem::directory_entry& TargetDirectoryInfo);

    // ---- Conversion ----

    // A new dictionary from an untyped table: each key converted to K, each value to V (text
    // to number and the like; see changeType). A failed conversion, or two keys that convert
    // to the same value, raise std::invalid_argument.
    template <class K, class V>
    static engine::OrderedMap<K, V> hashtableToDictionary(const DynValue::Map& thash) {
        engine::OrderedMap<K, V> out;
        for (const auto& [key, value] : thash) {
            K k;
            V v;
            try {
                k = changeType<K>(DynValue(key));
                v = changeType<V>(value);
            } catch (const std::exception& e) {
                throw std::invalid_argument("hashtableToDictionary: entry \"" + key + "\": " + e.what());
            }
            if (!out.insert(k, std::move(v))) {
                throw std::invalid_argument("hashtableToDictionary: key \"" + key +
                                            "\" converts to a key that is already present");
            }
        }
        return out;
    }

    // The general conversion of an untyped value: to text (its text form), to bool (a
    // boolean, a number other than 0, or "true"/"false"), to an integer type (an integer in
    // range, a whole double in range — never rounded, engine/core/Numbers.h —, a boolean as
    // 0/1, or decimal text), to a
    // floating type (a number, a boolean as 0/1, or decimal text), or to DynValue itself.
    // Anything else raises std::invalid_argument (text that does not parse: engine::FieldError).
    template <class T>
    static T changeType(const DynValue& value) {
        if constexpr (std::is_same_v<T, DynValue>) {
            return value;
        } else if constexpr (std::is_same_v<T, std::string>) {
            return value.asText();
        } else if constexpr (std::is_same_v<T, bool>) {
            return toBool(value);
        } else if constexpr (std::is_integral_v<T>) {
            std::int64_t n = toInt64(value);
            if (!std::in_range<T>(n)) throw std::invalid_argument("value " + std::to_string(n) + " is out of range");
            return static_cast<T>(n);
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(toDouble(value, sizeof(T) < sizeof(double)));
        } else {
            static_assert(sizeof(T) == 0, "changeType: no conversion to this type");
        }
    }

protected:
    void onCreate() override;
    void onDestroy() override;

private:
    static bool toBool(const DynValue& value);
    static std::int64_t toInt64(const DynValue& value);
    static double toDouble(const DynValue& value, bool single);

    // The absolute target for a relative path under the writable folder, or nothing (logged).
    std::optional<std::filesystem::path> localTarget(const std::string& operation, const std::string& filepath) const;
    // A task that calls back with nothing (or `false`) on the next frame.
    engine::FrameTask<> deliverNothing(LoadCallBack callbackfun);
    engine::FrameTask<> deliverFailure(SaveCallBack callback);
    void removeWaitTag(const std::string& path);

    inline static engine::Ref<LoaderManager> instance_;

    std::vector<std::string> waitTag_;
};

}  // namespace Com::Ostrel::OstrelClientFrame
