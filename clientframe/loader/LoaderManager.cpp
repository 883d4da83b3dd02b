#include "clientframe/loader/LoaderManager.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "clientframe/loader/DataFolders.h"
#include "engine/core/Crypto.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/core/SafePath.h"
#include "engine/core/SceneObject.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Workers.h"
#include "engine/device/DeploymentSettings.h"
#include "engine/device/Device.h"
#include "engine/net/HttpRequest.h"
#include "engine/runtime/Engine.h"

namespace Com::Ostrel::OstrelClientFrame {

namespace fs = std::filesystem;

namespace {

// ---- Text ----

// Decodes UTF-8 into code points; false for an invalid sequence.
bool decodeUtf8(const std::string& text, std::vector<char32_t>& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the number of continuation bytes: 0xE4 shifted right by 4
        // is 0xE, so two follow. A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and
        // above gives -1 and fails.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        // Also fails when the text ends in the middle of a sequence, which keeps the loop below
        // inside the string.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The lowest code point that needs each length. An overlong form is refused by it: C0 80
        // decodes to 0 with one continuation byte, and 0 is below 0x80. Surrogates and values
        // above 0x10FFFF are no characters either.
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        // Code points are appended as they are decoded, so after a false result `out` still holds
        // those before the bad sequence.
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Callers may pass any 32-bit value, as the UTF-16 and UTF-32 readers do; what cannot be
    // encoded is replaced here, so they need no check of their own.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three-byte form, for example U+20AC: 0x20AC >> 12 is 2, giving E2, then the two six-bit
        // groups 0x02 and 0x2C give 82 and AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-8 bytes as valid UTF-8 text: each invalid sequence becomes U+FFFD.
std::string sanitizeUtf8(const std::uint8_t* p, std::size_t n) {
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        // A sequence cut off by the end of the data is invalid, so the continuation bytes are read
        // only when all of them are there.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < n;
        char32_t cp = 0;
        if (ok) {
            cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
            for (int k = 1; k <= extra && ok; ++k) {
                unsigned char c = p[i + static_cast<std::size_t>(k)];
                ok = (c & 0xC0) == 0x80;
                cp = (cp << 6) | (c & 0x3F);
            }
            static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
            ok = ok && cp >= smallest[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            // Valid sequences are copied byte for byte, so valid input comes out unchanged.
            out.append(reinterpret_cast<const char*>(p + i), static_cast<std::size_t>(extra) + 1);
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            appendUtf8(out, 0xFFFD);
            // Only one byte is skipped after a failure, so that a valid character right behind a
            // bad lead byte is kept. A cut-off E2 82 at the end therefore becomes two replacement
            // characters, one for each byte.
            ++i;
        }
    }
    return out;
}

// Joins byte pairs into 16-bit units in the given byte order and expects the byte-order mark to be
// removed already.
std::string utf16ToUtf8(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::string out;
    std::size_t i = 0;
    auto unit = [&](std::size_t at) -> char32_t {
        return bigEndian ? static_cast<char32_t>((p[at] << 8) | p[at + 1]) : static_cast<char32_t>(p[at] | (p[at + 1] << 8));
    };
    while (i + 1 < n) {
        char32_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            char32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 2;
                // Joins a surrogate pair, for example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. If the second unit is not a low surrogate, `i` has not moved past it,
                // and the next round decodes it by itself.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        appendUtf8(out, u);  // a lone surrogate becomes U+FFFD
    }
    if (i < n) appendUtf8(out, 0xFFFD);  // an odd last byte
    return out;
}

std::string utf32ToUtf8(const std::uint8_t* p, std::size_t n, bool bigEndian) {
    std::string out;
    std::size_t i = 0;
    for (; i + 3 < n; i += 4) {
        // The bytes are widened to char32_t before the shift, since a byte of 0x80 or more shifted
        // by 24 as a plain int would run into the sign bit.
        char32_t cp = bigEndian ? (char32_t(p[i]) << 24) | (char32_t(p[i + 1]) << 16) | (char32_t(p[i + 2]) << 8) | p[i + 3]
                                : (char32_t(p[i + 3]) << 24) | (char32_t(p[i + 2]) << 16) | (char32_t(p[i + 1]) << 8) | p[i];
        appendUtf8(out, cp);
    }
    // One to three leftover bytes become a single replacement character.
    if (i < n) appendUtf8(out, 0xFFFD);
    return out;
}

// Bytes read as text: a byte-order mark selects the encoding, UTF-8 otherwise.
std::string bytesToText(const std::vector<std::uint8_t>& b) {
    const std::uint8_t* p = b.data();
    std::size_t n = b.size();
    auto starts = [&](std::initializer_list<std::uint8_t> bom) {
        // The size is compared first, so short or empty data matches no mark and nothing is read
        // past its end.
        return n >= bom.size() && std::equal(bom.begin(), bom.end(), p);
    };
    if (starts({0xEF, 0xBB, 0xBF})) return sanitizeUtf8(p + 3, n - 3);
    // The UTF-32 little-endian mark begins with the two bytes of the UTF-16 one, so it has to be
    // tested before it; the other way round, such text would be taken for UTF-16.
    if (starts({0xFF, 0xFE, 0x00, 0x00})) return utf32ToUtf8(p + 4, n - 4, false);
    if (starts({0x00, 0x00, 0xFE, 0xFF})) return utf32ToUtf8(p + 4, n - 4, true);
    if (starts({0xFF, 0xFE})) return utf16ToUtf8(p + 2, n - 2, false);
    if (starts({0xFE, 0xFF})) return utf16ToUtf8(p + 2, n - 2, true);
    return sanitizeUtf8(p, n);
}

// ---- DES ----

struct KeyAndIv {
    // DES takes an 8-byte key, and CBC mode starts from a block of 8 bytes.
    std::array<unsigned char, 8> key{};
    std::array<unsigned char, 8> iv{};
};

// Reads one piece of the key text from the deployment settings and throws when no settings are
// loaded, the entry is missing or it has the wrong form. There is no default, so encrypting and
// decrypting both stop with the setting's name in the message.
std::string cipherPiece(const char* settingKey) {
    if (!engine::DeploymentSettings::hasCurrent()) {
        throw std::runtime_error("DES key text: no deployment settings are loaded (setting \"" +
                                 std::string(settingKey) + "\")");
    }
    std::optional<std::string> piece = engine::DeploymentSettings::current().get(settingKey);
    if (!piece) throw std::runtime_error("DES key text: deployment setting \"" + std::string(settingKey) + "\" is missing");
    // Exactly five ASCII letters make a piece five characters and five bytes long, the length on
    // which deriveKey's positions rest.
    bool letters = piece->size() == 5 && std::all_of(piece->begin(), piece->end(), [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                   });
    if (!letters) {
        throw std::runtime_error("DES key text: deployment setting \"" + std::string(settingKey) +
                                 "\" must be five ASCII letters");
    }
    return *piece;
}

// The 8 characters of `chars` from `start`, which must be 8 bytes in UTF-8.
std::array<unsigned char, 8> eightBytes(const std::vector<char32_t>& chars, std::size_t start, const char* what,
                                        const std::string& fname) {
    // The caller guarantees that start + 8 does not exceed the number of characters. Every
    // character takes at least one byte, so a size other than 8 means that a non-ASCII character
    // lies in the range.
    std::string utf8;
    for (std::size_t i = start; i < start + 8; ++i) appendUtf8(utf8, chars[i]);
    if (utf8.size() != 8) {
        throw std::runtime_error(std::string("DES ") + what + " derived from file name \"" + fname + "\" is " +
                                 std::to_string(utf8.size()) + " bytes long, not 8 (non-ASCII characters)");
    }
    std::array<unsigned char, 8> out{};
    std::memcpy(out.data(), utf8.data(), 8);
    return out;
}

// Builds the key and the initial block from the file name and the two setting pieces, so data can
// be decrypted only with the same name and the same settings it was encrypted with.
KeyAndIv deriveKey(const std::string& fname) {
    const std::string pieceA = cipherPiece(LoaderManager::CipherPieceAKey);
    const std::string pieceB = cipherPiece(LoaderManager::CipherPieceBKey);
    const std::string text = fname + pieceA + fname + pieceB + fname;
    std::vector<char32_t> chars;
    if (!decodeUtf8(text, chars)) throw std::runtime_error("DES key text: file name \"" + fname + "\" is not valid UTF-8");
    // At least the 10 characters of the two pieces.
    KeyAndIv k;
    // For the name "map" the text has 3 + 5 + 3 + 5 + 3 = 19 characters. The key is characters 0
    // to 7, "map" and all of the first piece. The IV starts at 19 - 9 = 10 and covers 10 to 17:
    // "p", the second piece and "ma". The text's last character is left out.
    k.key = eightBytes(chars, 0, "key", fname);
    k.iv = eightBytes(chars, chars.size() - 9, "IV", fname);
    return k;
}

std::vector<std::uint8_t> runDes(const std::vector<std::uint8_t>& in, const std::string& fname, bool encrypt) {
    KeyAndIv k = deriveKey(fname);
    auto out = encrypt ? engine::Crypto::desCbcEncrypt(in, k.key, k.iv) : engine::Crypto::desCbcDecrypt(in, k.key, k.iv);
    // The engine reports a failure as a value; here it turns into an exception, so the callers get
    // either the full result or no result.
    if (!out) throw std::runtime_error(out.error().text());
    return std::move(*out);
}

// ---- Paths and files ----

std::string urlPath(const std::string& path) { return engine::HttpRequest::encodeUrlPath(path); }

using DataFolders::folderText;
using DataFolders::isAndroid;
using DataFolders::packagedFolder;
using DataFolders::writableFolder;

// Writes `bytes` to `target` whole (temp file, then rename over it).
void writeWhole(const fs::path& target, const std::vector<std::uint8_t>& bytes, bool createFolders) {
    // A path that ends in a separator names no file and is refused before anything is written.
    if (target.filename().empty()) {
        throw fs::filesystem_error("cannot write a file", target, std::make_error_code(std::errc::invalid_argument));
    }
    // Only callers that pass false insist on an existing folder; for the others this check is
    // skipped.
    if (!createFolders && !fs::is_directory(target.parent_path())) {
        throw fs::filesystem_error("cannot write a file: its folder does not exist", target,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    engine::AtomicFile::write(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Reached only when the write did not throw, so a failed write does not count as a change of
    // content.
    DataFolders::contentChanged();
}

}  // namespace

// ---- Lifetime ----

void LoaderManager::onCreate() { instance_ = this; }

void LoaderManager::onDestroy() {
    // Clears the shared reference only if it still points here; a component created later keeps
    // its place when an older one goes.
    if (instance_.get() == this) instance_.reset();
}

engine::Ref<LoaderManager> LoaderManager::Instance() {
    // The first call, or the first one after the instance was destroyed, creates a scene object to
    // hold the component, so nothing has to be placed in a scene beforehand.
    if (!instance_) {
        engine::SceneObject* holder = engine::SceneObject::create("LoaderManager");
        instance_ = holder->addComponent<LoaderManager>();
    }
    return instance_;
}

void LoaderManager::removeWaitTag(const std::string& path) {
    auto it = std::find(waitTag_.begin(), waitTag_.end(), path);
    if (it != waitTag_.end()) waitTag_.erase(it);
}

// ---- Folder addresses ----

std::string LoaderManager::writableDataUrl() const { return DataFolders::writableDataUrl(); }

std::string LoaderManager::packagedDataUrl() const { return DataFolders::packagedDataUrl(); }

std::string LoaderManager::writableDataPath() const { return folderText(writableFolder()) + "/"; }

// ---- Reads ----

void LoaderManager::loadFileForLocal(const std::string& filepath, LoadCallBack callbackfun) {
    // A refused path still leads to the callback, with nothing and on a later frame, so callers
    // need only one way to handle failure.
    if (auto why = engine::SafePath::whyUnsafe(filepath); !why.empty()) {
        engine::Log::Error("loadFileForLocal refused \"{0}\": {1}", filepath, why);
        startTask("loadfileforlocal", deliverNothing(std::move(callbackfun)));
        return;
    }
    // A file that is not in the writable folder is read from the packaged one straight away:
    // no request that must fail first (and no failure logged for the normal case).
    if (DataFolders::nothingAt(writableFolder(), filepath)) {
        // Enters the chain where a failed writable read would have led, which goes on to the
        // packaged folder.
        findWritableDataPath(false, filepath, callbackfun, std::nullopt);
        return;
    }
    // The continuation decides what follows the read: this one falls back to the packaged folder
    // on failure, while the one used for packaged reads ends the chain.
    startTask("loadfileforlocal",
              loadfileforlocal(writableDataUrl(), filepath, std::move(callbackfun),
                               [this](bool isload, const std::string& path, const LoadCallBack& cb,
                                      std::optional<Bytes> bytes) { findWritableDataPath(isload, path, cb, std::move(bytes)); }));
}

void LoaderManager::loadFileForPackagedData(const std::string& filepath, LoadCallBack callbackfun) {
    if (auto why = engine::SafePath::whyUnsafe(filepath); !why.empty()) {
        engine::Log::Error("loadFileForPackagedData refused \"{0}\": {1}", filepath, why);
        startTask("loadfileforlocal", deliverNothing(std::move(callbackfun)));
        return;
    }
    // On Android a packaged folder that is set is never reported as lacking a file, so there the
    // request itself has to find out.
    if (DataFolders::packagedFileMissing(filepath)) {
        startTask("loadfileforlocal", deliverNothing(std::move(callbackfun)));
        return;
    }
    startTask("loadfileforlocal",
              loadfileforlocal(packagedDataUrl(), filepath, std::move(callbackfun),
                               [this](bool isload, const std::string& path, const LoadCallBack& cb,
                                      std::optional<Bytes> bytes) { findPackagedDataPath(isload, path, cb, std::move(bytes)); }));
}

engine::FrameTask<> LoaderManager::loadfileforlocal(std::string targetpath, std::string filepath, LoadCallBack callbackfun,
                                                  FindFun findfun) {
    // Without a folder (no packaged data folder in this run) there is nothing to read.
    auto req = engine::HttpRequest::get(targetpath.empty() ? std::string() : targetpath + urlPath(filepath));
    req->send();
    engine::Result<engine::HttpResponse> got = co_await req;
    req.reset();
    if (!got) {
        if (callbackfun) findfun(false, filepath, callbackfun, std::nullopt);
    } else {
        findfun(true, filepath, callbackfun, std::move(got->body));
    }
}

void LoaderManager::findWritableDataPath(bool isload, const std::string& filepath, const LoadCallBack& callbackfun,
                                         std::optional<Bytes> bytes) {
    // Success ends the chain, so a file in the writable folder takes precedence over a packaged
    // one of the same name.
    if (isload) {
        if (callbackfun) callbackfun(std::move(bytes));
        return;
    }
    // Not in the packaged folder either: nothing, on the next frame, without a request.
    if (DataFolders::packagedFileMissing(filepath)) {
        startTask("loadfileforlocal", deliverNothing(callbackfun));
        return;
    }
    startTask("loadfileforlocal",
              loadfileforlocal(packagedDataUrl(), filepath, callbackfun,
                               [this](bool load, const std::string& path, const LoadCallBack& cb,
                                      std::optional<Bytes> b) { findPackagedDataPath(load, path, cb, std::move(b)); }));
}

void LoaderManager::findPackagedDataPath(bool isload, const std::string&, const LoadCallBack& callbackfun,
                                         std::optional<Bytes> bytes) {
    // Last step of a local read: no further folder is tried, and the callback learns of the
    // failure by getting no value.
    if (!callbackfun) return;
    if (isload) {
        callbackfun(std::move(bytes));
    } else {
        callbackfun(std::nullopt);
    }
}

void LoaderManager::loadFileForCDN(const std::string& url, LoadCallBack callbackfun) {
    auto task = [](std::string address, LoadCallBack cb) -> engine::FrameTask<> {
        auto req = engine::HttpRequest::get(address);
        req->send();
        engine::Result<engine::HttpResponse> got = co_await req;
        req.reset();
        if (!got) {
            engine::Log::Error("{0},{1}", address, got.error().why);
            if (cb) cb(std::nullopt);
        } else {
            if (cb) cb(std::move(got->body));
        }
    };
    startTask("loadFileForCDN", task(url, std::move(callbackfun)));
}

engine::FrameTask<> LoaderManager::deliverNothing(LoadCallBack callbackfun) {
    // Waiting one frame keeps the callback from running inside the load call, so a caller can
    // finish its own setup first, just as with a real read.
    co_await engine::NextFrame{};
    if (callbackfun) callbackfun(std::nullopt);
}

engine::FrameTask<> LoaderManager::deliverFailure(SaveCallBack callback) {
    co_await engine::NextFrame{};
    if (callback) callback(false);
}

// ---- Writes ----

std::optional<fs::path> LoaderManager::localTarget(const std::string& operation, const std::string& filepath) const {
    // `operation` serves only the log message, so that a refusal names the public method that was
    // called.
    if (auto why = engine::SafePath::whyUnsafe(filepath); !why.empty()) {
        engine::Log::Error("{0} refused \"{1}\": {2}", operation, filepath, why);
        return std::nullopt;
    }
    // writableDataPath() already ends in "/", so "a.txt" below "/data" gives "/data//a.txt". The
    // file system treats it as one separator, but asynchronous saves list exactly this text in
    // waitTag, and WaitTags::contains compares text, so a lookup has to use the same spelling.
    return fs::path(writableDataPath() + "/" + filepath);
}

bool LoaderManager::saveFileForLocal(const std::string& filepath, const Bytes& bytes) {
    auto target = localTarget("saveFileForLocal", filepath);
    // False means only that the path was refused; a write that fails throws instead.
    if (!target) return false;
    writeWhole(*target, bytes, true);
    return true;
}

void LoaderManager::SaveFileForLocalAsync(const std::string& filepath, Bytes bytes) {
    SaveFileForLocalAsync(filepath, std::move(bytes), SaveCallBack());
}

void LoaderManager::SaveFileForLocalAsync(const std::string& filepath, Bytes bytes, std::function<void()> callback) {
    SaveCallBack wrapped;
    // This callback has no parameter, so it runs after failed writes too and cannot tell the
    // difference. An empty callback is left unwrapped, because the wrapper would pass the later
    // test for a callback and then call an empty function, which throws.
    if (callback) wrapped = [cb = std::move(callback)](bool) { cb(); };
    SaveFileForLocalAsync(filepath, std::move(bytes), std::move(wrapped));
}

void LoaderManager::SaveFileForLocalAsync(const std::string& filepath, Bytes bytes, SaveCallBack callback) {
    auto target = localTarget("SaveFileForLocalAsync", filepath);
    if (!target) {
        startTask("WaitSaveFileForPathAsync", deliverFailure(std::move(callback)));
        return;
    }
    startTask("WaitSaveFileForPathAsync", WaitSaveFileForPathAsync(target->string(), std::move(bytes), std::move(callback)));
}

engine::FrameTask<> LoaderManager::WaitSaveFileForPathAsync(std::string savepath, Bytes bytes, std::function<void()> callback) {
    SaveCallBack wrapped;
    if (callback) wrapped = [cb = std::move(callback)](bool) { cb(); };
    return WaitSaveFileForPathAsync(std::move(savepath), std::move(bytes), std::move(wrapped));
}

engine::FrameTask<> LoaderManager::WaitSaveFileForPathAsync(std::string savepath, Bytes bytes, SaveCallBack callback) {
    waitTag_.push_back(savepath);
    std::shared_ptr<AsyncState> state = SaveFileForPathAsync(savepath, std::move(bytes));
    // The callback never runs inside the call that started the write.
    co_await engine::NextFrame{};
    if (state->work) {
        const auto& work = state->work;
        static_cast<void>(co_await work);  // EndWrite has run: state->ok says how it ended
    }
    if (callback) callback(state->ok);
}

std::shared_ptr<LoaderManager::AsyncState> LoaderManager::SaveFileForPathAsync(const std::string& savepath, Bytes bytes) {
    auto state = std::make_shared<AsyncState>();
    state->path = savepath;
    state->bytes = std::move(bytes);
    fs::path target(savepath);
    std::string problem;
    if (savepath.empty() || !target.is_absolute() || target.filename().empty() || target.filename() == "." ||
        target.filename() == "..") {
        problem = "the path is not an absolute path of a file";
    } else if (!engine::Workers::hasCurrent()) {
        problem = "no engine is running to write it";
    } else {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            problem = "cannot create the folder " + target.parent_path().string() + ": " + ec.message();
        } else if (fs::is_directory(target, ec)) {
            problem = "a folder of that name exists";
        } else {
            try {
                state->sw.emplace(target);
            } catch (const std::exception& e) {
                problem = e.what();
            }
        }
    }
    if (!problem.empty()) {
        engine::Log::Error("SaveFileForPathAsync failed for \"{0}\": {1}", savepath, problem);
        removeWaitTag(savepath);
        return state;
    }
    // The write runs to its end even when nobody waits for it any more (this loader gone).
    state->work = engine::Workers::current().runToEnd("write " + savepath, [state] {
        struct Release {
            AsyncState& s;
            ~Release() { s.bytes = Bytes(); }
        } release{*state};
        state->sw->append(std::string_view(reinterpret_cast<const char*>(state->bytes.data()), state->bytes.size()));
        state->sw->commit();
    });
    std::weak_ptr<AsyncState> weak = state;
    state->work->completed.add([self = engine::Ref<LoaderManager>(this), weak](engine::Operation<>&) {
        auto s = weak.lock();
        if (LoaderManager* me = self.get(); me && s) me->EndWrite(s);
    });
    return state;
}

void LoaderManager::EndWrite(const std::shared_ptr<AsyncState>& result) {
    result->sw.reset();  // a write that failed has removed its temp file already
    result->ok = result->work && result->work->succeeded();
    if (result->ok) {
        DataFolders::contentChanged();
    } else {
        engine::Log::Error("Asynchronous write of \"{0}\" failed: {1}", result->path,
                           result->work ? result->work->failure() : std::string("it did not begin"));
    }
    removeWaitTag(result->path);
}

void LoaderManager::saveFileToPath(const std::string& filepath, const Bytes& bytes) {
    fs::path target(filepath);
    // A relative path would depend on the process's current folder, so it is rejected with an
    // exception. The target's folder has to exist already, as writeWhole is told not to create it.
    if (filepath.empty() || !target.is_absolute()) {
        throw fs::filesystem_error("saveFileToPath needs an absolute path", target,
                                   std::make_error_code(std::errc::invalid_argument));
    }
    writeWhole(target, bytes, false);
}

// ---- File information ----

std::optional<fs::directory_entry> LoaderManager::giveFileInfoForLocalPath(const std::string& filepath) const {
    auto target = localTarget("giveFileInfoForLocalPath", filepath);
    if (!target) return std::nullopt;
    // No value means a refused path only. A file that does not exist is not singled out here, so
    // the caller has to ask the entry.
    return fs::directory_entry(*target);
}

std::string LoaderManager::giveFileMd5ForPath(const std::string& filepath) const {
    auto target = localTarget("giveFileMd5ForPath", filepath);
    if (!target) return {};
    std::error_code ec;
    // A refused path, a missing file and a failed lookup all give the empty string, while a file
    // that exists but cannot be hashed makes GetMD5HashFromFile throw.
    if (!fs::exists(*target, ec)) return {};
    return GetMD5HashFromFile(*target);
}

std::string LoaderManager::GetMD5HashFromFile(const fs::path& fileInfo) {
    auto md5 = engine::Crypto::md5HexOfFile(fileInfo);
    if (!md5) throw std::runtime_error("GetMD5HashFromFile() fail,error:" + md5.error().text());
    return std::move(*md5);
}

// ---- Encryption ----

LoaderManager::Bytes LoaderManager::EncryptDES(const Bytes& data, const std::string& fname) {
    return runDes(data, fname, true);
}

LoaderManager::Bytes LoaderManager::EncryptDES(const std::string& data, const std::string& fname) {
    // The text is encrypted as its raw bytes, with no byte-order mark added.
    return runDes(Bytes(data.begin(), data.end()), fname, true);
}

std::string LoaderManager::DecryptDES(const Bytes& byEnc, const std::string& fname) {
    // The result passes through bytesToText, which drops a byte-order mark and replaces invalid
    // sequences. Binary content would be altered by that and belongs in DecryptDESbyte.
    return bytesToText(runDes(byEnc, fname, false));
}

LoaderManager::Bytes LoaderManager::DecryptDESbyte(const Bytes& byEnc, const std::string& fname) {
    Bytes plain = runDes(byEnc, fname, false);
    // The result has the length of the encrypted data, not of the plain data. With padding, 11
    // plain bytes are stored as 16, so the caller gets the 11 bytes followed by 5 zeros and must
    // know the real length from elsewhere. The copy relies on the plain data not being longer than
    // the encrypted data.
    Bytes out(byEnc.size(), 0);
    std::copy(plain.begin(), plain.end(), out.begin());
    return out;
}

bool LoaderManager::encryption(const Bytes& bytes, const std::string& fname, const std::string& type,
                               const std::string& path) {
    // `fname` has two roles: it feeds the key and forms the middle of the file's name. Decrypting
    // needs this bare name, without `path` and `type`.
    return savefile(EncryptDES(bytes, fname), fname, type, path);
}

bool LoaderManager::encryption(const std::string& tstr, const std::string& fname, const std::string& type,
                               const std::string& path) {
    return savefile(EncryptDES(tstr, fname), fname, type, path);
}

bool LoaderManager::savefile(const Bytes& ebytes, const std::string& fname, const std::string& type,
                             const std::string& path) {
    // The parts are joined without separators: "cfg/", "level" and ".bin" give "cfg/level.bin", so
    // `path` has to bring its own slash and `type` its dot.
    std::string relative = path + fname + type;
    if (auto why = engine::SafePath::whyUnsafe(relative); !why.empty()) {
        engine::Log::Error("savefile refused \"{0}\": {1}", relative, why);
        return false;
    }
    fs::path packaged = packagedFolder();
    if (packaged.empty()) {
        engine::Log::Error("savefile refused \"{0}\": this run has no packaged data folder", relative);
        return false;
    }
    // The target is the packaged folder, unlike the other saves by relative path, and its
    // subfolder must exist. A refusal returns false, but a failed write throws.
    writeWhole(fs::path(folderText(packaged) + "/" + relative), ebytes, false);
    return true;
}

// ---- Directories ----

void LoaderManager::ClearAllDirectory(const fs::path& TargetPath, bool deleteSelf) {
    // The status is that of the path itself, so a link to a folder is left alone, and a missing
    // folder is no error.
    if (TargetPath.empty() || !fs::is_directory(fs::symlink_status(TargetPath))) return;
    ClearDirectoryFile(fs::directory_entry(TargetPath));
    // Removing works on an empty folder only, hence the clearing before it.
    if (deleteSelf) fs::remove(TargetPath);
}

void LoaderManager::ClearDirectoryFile(const fs::directory_entry& directoryInfo) {
    const fs::path& folder = directoryInfo.path();
    if (folder.empty() || !fs::is_directory(fs::symlink_status(folder))) return;
    // The entries are gathered before anything is deleted, because it is unspecified whether a
    // running directory iteration notices such changes. Sorting makes the order of deletion the
    // same on every run.
    std::vector<fs::path> folders, files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // A link to a folder is removed as a link: what it points to is never touched.
        if (fs::is_directory(entry.symlink_status())) {
            folders.push_back(entry.path());
        } else {
            files.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const auto& sub : folders) {
        // The subfolder is emptied first, depth first, since the removal after it would throw on a
        // folder with content. An exception stops the whole clearing and leaves the remaining
        // entries in place.
        ClearDirectoryFile(fs::directory_entry(sub));
        fs::remove(sub);
    }
    for (const auto& file : files) fs::remove(file);
}

void LoaderManager::MoveAndReplaceFileForDirectory(const fs::path& SourceDirectory, const fs::path& TargetDirectory) {
    if (SourceDirectory.empty() || TargetDirectory.empty()) return;
    // A source that does not exist is no error, so a caller may ask for a move when there is
    // nothing to move.
    if (!fs::is_directory(SourceDirectory)) return;
    MoveAndReplaceFileForDirectory(fs::directory_entry(SourceDirectory), TargetDirectory);
}

void LoaderManager::MoveAndReplaceFileForDirectory(const fs::directory_entry& SourceDirectoryInfo,
                                                   const fs::path& TargetDirectory) {
    const fs::path& source = SourceDirectoryInfo.path();
    if (source.empty() || TargetDirectory.empty() || !fs::is_directory(source)) return;
    if (!fs::exists(fs::symlink_status(TargetDirectory))) {
        // With nothing at the target, the whole folder moves in a single rename, subfolders
        // included. Only an existing target needs the file-by-file move below.
        fs::rename(source, TargetDirectory);
        return;
    }
    MoveAndReplaceFileForDirectory(SourceDirectoryInfo, fs::directory_entry(TargetDirectory));
    fs::remove(source);
}

void LoaderManager::MoveAndReplaceFileForDirectory(const fs::directory_entry& SourceDirectoryInfo,
                                                   const fs::directory_entry& TargetDirectoryInfo) {
    const fs::path& source = SourceDirectoryInfo.path();
    if (source.empty() || TargetDirectoryInfo.path().empty()) return;
    std::string targetFull = fs::absolute(TargetDirectoryInfo.path()).string();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(source)) {
        // Gathers everything that is not a real folder, links included, before the first move, so
        // the renames do not disturb the iteration.
        if (!fs::is_directory(entry.symlink_status())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string name = file.filename().string();
        fs::path destination = fs::path(targetFull + "/" + name);
        engine::Log::Info("{0},{1},{2}", targetFull, name, destination.string());
        // The test looks at the entry itself, so a link whose target is missing is also found and
        // removed before the new file takes its name.
        if (fs::exists(fs::symlink_status(destination))) fs::remove(destination);
        fs::rename(file, destination);
    }
}

// ---- Conversion ----

bool LoaderManager::toBool(const DynValue& value) {
    switch (value.kind()) {
        case DynValue::Kind::Bool: return value.asBool();
        case DynValue::Kind::Int: return value.asInt() != 0;
        // Any value other than zero is true, and that includes NaN, which compares unequal to 0.0.
        case DynValue::Kind::Double: return value.asDouble() != 0.0;
        case DynValue::Kind::Text: return DynValue::parseBoolean(value.asText());
        default: throw std::invalid_argument("cannot convert " + value.kindName() + " to Boolean");
    }
}

std::int64_t LoaderManager::toInt64(const DynValue& value) {
    switch (value.kind()) {
        case DynValue::Kind::Bool: return value.asBool() ? 1 : 0;
        case DynValue::Kind::Int: return value.asInt();
        case DynValue::Kind::Double: {
            // A fraction is not rounded: 2.5 throws instead of becoming 2 or 3, and so does a
            // value too large for the integer type.
            auto whole = engine::wholeNumber(value.asDouble());
            if (!whole) throw std::invalid_argument("value " + value.asText() + " is not a whole number in range");
            return *whole;
        }
        case DynValue::Kind::Text: return DynValue::parseInteger(value.asText());
        default: throw std::invalid_argument("cannot convert " + value.kindName() + " to an integer");
    }
}

double LoaderManager::toDouble(const DynValue& value, bool single) {
    switch (value.kind()) {
        case DynValue::Kind::Bool: return value.asBool() ? 1.0 : 0.0;
        case DynValue::Kind::Int:
        case DynValue::Kind::Double: return value.asDouble();
        case DynValue::Kind::Text: {
            if (single) return DynValue::parseSingle(value.asText());
            auto d = engine::parseNumber<double>(value.asText());
            if (!d) throw std::invalid_argument(d.error().text());
            return *d;
        }
        default: throw std::invalid_argument("cannot convert " + value.kindName() + " to a number");
    }
}

}  // namespace Com::Ostrel::OstrelClientFrame
