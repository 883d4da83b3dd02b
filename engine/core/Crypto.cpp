/*
 * Computes MD5 digests and runs DES-CBC through OpenSSL's EVP interface. The digest and cipher
 * implementations are fetched once, on first use, and shared read-only afterwards, while each
 * operation gets a context of its own. The streaming digest and the file digest both start from
 * newMd5() and end in finish(), and both DES directions go through runDes(). Failures of the
 * in-memory digests are thrown as std::runtime_error; the file digest and the cipher return theirs
 * as an Error in the Result.
 */
#include "engine/core/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/core/FileSystem.h"

namespace engine {

namespace {

// Loading any provider by hand switches off the automatic default one, so both the legacy
// provider (DES) and the default one (MD5 and the rest) are loaded, once, for the process.
struct Library {
    EVP_MD* md5 = nullptr;
    EVP_CIPHER* des = nullptr;
    std::string desProblem;

    // The fetched handles are kept for the life of the process. A missing legacy provider costs
    // only DES: des stays null, desProblem holds the text runDes() returns, and MD5 goes on
    // working.
    Library() {
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
        if (!legacy) {
            desProblem = "DES-CBC is not available: the crypto library's legacy provider could not be loaded";
        } else {
            des = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
            if (!des) desProblem = "DES-CBC is not available in the crypto library's legacy provider";
        }
        (void)standard;
        // Drops whatever a failed load or fetch queued, so that a later, unrelated failure does
        // not report it as its own reason.
        ERR_clear_error();
    }
};

const Library& library() {
    // Initialisation of a function-local static runs once even when several threads arrive
    // together; the others wait for it.
    static const Library instance;
    return instance;
}

std::string libraryError() {
    // Takes the oldest queued error, the one nearest the root cause, and empties the rest of this
    // thread's queue so nothing stale reaches the next message. A code of 0 means nothing was
    // queued.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown crypto library error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Writes the high half of each byte first: 0xa7 gives digits[10] and digits[7], so "a7".
std::string hex(const unsigned char* digest, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0f];
    }
    return out;
}

using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Returns a context ready for updates, or throws; callers need no null check of their own.
MdContext newMd5() {
    MdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const Library& lib = library();
    if (!lib.md5 || !ctx || EVP_DigestInit_ex2(ctx.get(), lib.md5, nullptr) != 1) {
        throw std::runtime_error("MD5 could not be set up: " + libraryError());
    }
    return ctx;
}

// Ends the digest: 16 bytes become 32 hex digits. A finalised context takes no more data until it
// is initialised again, which is why hexDigest() replaces it.
std::string finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1 || length != 16) {
        throw std::runtime_error("MD5 final failed: " + libraryError());
    }
    return hex(digest, length);
}

Result<std::vector<std::uint8_t>> runDes(std::span<const std::uint8_t> in, const Crypto::DesBlock& key,
                                         const Crypto::DesBlock& iv, bool encrypt) {
    const Library& lib = library();
    const char* what = encrypt ? "DES encryption" : "DES decryption";
    if (!lib.des) return Error::because(lib.desProblem);
    // Only decryption has a length rule. Encryption takes any length, even zero, because padding
    // fills the last block.
    if (!encrypt && (in.empty() || in.size() % 8 != 0)) {
        return Error(what, "failed: the ciphertext is " + std::to_string(in.size()) +
                               " bytes long, not a positive multiple of 8");
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), lib.des, key.data(), iv.data(), encrypt ? 1 : 0, nullptr) != 1) {
        return Error::because("DES cipher could not be set up: " + libraryError());
    }
    // Padding adds 1 to 8 bytes, so 8 spare ones are enough: 13 bytes encrypt to 16, and 16
    // encrypt to 24.
    std::vector<std::uint8_t> out(in.size() + 8);
    std::size_t written = 0;
    // EVP_CipherUpdate takes its length as an int, so large input is fed in pieces of 1 MiB. The
    // context carries the chaining and any partial block from one piece to the next, so the cuts
    // do not show in the output.
    constexpr std::size_t piece = 1 << 20;
    for (std::size_t at = 0; at < in.size(); at += piece) {
        int len = 0;
        int n = static_cast<int>(std::min(piece, in.size() - at));
        if (EVP_CipherUpdate(ctx.get(), out.data() + written, &len, in.data() + at, n) != 1) {
            return Error(what, "failed: " + libraryError());
        }
        // The output of a call can differ in length from its input, since decryption holds back
        // the last block until the final call; the write position therefore follows len, not n.
        written += static_cast<std::size_t>(len);
    }
    int len = 0;
    // Encryption writes the padded last block here; decryption checks the padding and strips it.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &len) != 1) {
        ERR_clear_error();
        return Error(what, encrypt ? "failed" : "failed: bad padding (wrong key or damaged data)");
    }
    written += static_cast<std::size_t>(len);
    // Cuts the buffer to what was really produced: for 13 bytes of plaintext, from 21 down to 16.
    out.resize(written);
    return out;
}

}  // namespace

// Defined here so that the header needs no OpenSSL types.
struct Md5::State {
    MdContext ctx{nullptr, &EVP_MD_CTX_free};
};

Md5::Md5() : state_(std::make_unique<State>()) { state_->ctx = newMd5(); }
// The destructor and the moves are defaulted here because unique_ptr can only delete a State whose
// definition is visible. A moved-from Md5 has no state and must be assigned to before it is fed or
// read again.
Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

// An empty piece is skipped before the context is touched, so a null pointer with size 0 is fine.
void Md5::update(const void* data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(state_->ctx.get(), data, size) != 1) {
        throw std::runtime_error("MD5 update failed: " + libraryError());
    }
}

std::string Md5::hexDigest() {
    std::string out = finish(state_->ctx.get());
    state_->ctx = newMd5();
    return out;
}

std::string Crypto::md5Hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const Library& lib = library();
    if (!lib.md5 || EVP_Digest(bytes.data(), bytes.size(), digest, &length, lib.md5, nullptr) != 1 || length != 16) {
        throw std::runtime_error("MD5 digest could not be computed: " + libraryError());
    }
    return hex(digest, length);
}

std::string Crypto::md5Hex(std::string_view text) {
    return md5Hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<std::string> Crypto::md5HexOfFile(const std::filesystem::path& file) {
    // Through the file-system seam, like every read of what the update moves into place.
    FileSystem& fs = FileSystem::current();
    try {
        FileSystem::Handle handle = -1;
        if (auto error = fs.openRead(file, handle)) return Error(file.string(), "cannot open: " + error.message());
        // Built only after the open succeeded, so it always has a real handle to close, on each
        // return below and when newMd5() or finish() throws.
        struct Closer {
            FileSystem& fs;
            FileSystem::Handle handle;
            ~Closer() { fs.close(handle); }
        } closer{fs, handle};
        MdContext ctx = newMd5();
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            std::size_t n = 0;
            if (auto error = fs.read(handle, buffer.data(), buffer.size(), n)) {
                return Error(file.string(), "cannot read: " + error.message());
            }
            // A successful read of zero bytes is taken as the end of the file; an empty file thus
            // yields the digest of no data.
            if (n == 0) break;
            if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) {
                return Error(file.string(), "MD5 update failed: " + libraryError());
            }
        }
        return finish(ctx.get());
    } catch (const std::exception& e) {
        // Turns exceptions from newMd5() and finish() into an Error naming the file, like the
        // failures returned above.
        return Error(file.string(), e.what());
    }
}

// Empty input still yields one block of 8 bytes, all of it padding, which decrypts back to
// nothing.
Result<std::vector<std::uint8_t>> Crypto::desCbcEncrypt(std::span<const std::uint8_t> plain, const DesBlock& key,
                                                        const DesBlock& iv) {
    return runDes(plain, key, iv, true);
}

Result<std::vector<std::uint8_t>> Crypto::desCbcDecrypt(std::span<const std::uint8_t> cipher, const DesBlock& key,
                                                        const DesBlock& iv) {
    return runDes(cipher, key, iv, false);
}

}  // namespace engine
