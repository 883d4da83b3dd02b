#pragma once
// Digests and the file cipher: MD5 of bytes, of a stream fed piece by piece, and of a file
// (read in fixed-size pieces, never whole), and DES in CBC mode with PKCS#7 padding. The one
// place the engine (and everything above it) reaches the crypto library. Every call is
// stateless and safe on any thread.
//
// Digests are returned as 32 lowercase hex digits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Result.h"

namespace engine {

// An MD5 digest fed piece by piece (a download hashed while it arrives).
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    // The digest of everything fed so far; the digest starts again afterwards.
    std::string hexDigest();

private:
    struct State;
    std::unique_ptr<State> state_;
};

class Crypto {
public:
    static std::string md5Hex(std::span<const std::uint8_t> bytes);
    static std::string md5Hex(std::string_view text);
    // The MD5 of a whole file, read in pieces; the error names the file.
    static Result<std::string> md5HexOfFile(const std::filesystem::path& file);

    using DesBlock = std::array<std::uint8_t, 8>;
    // DES-CBC with PKCS#7 padding. Decryption fails for a ciphertext whose length is not a
    // positive multiple of 8 or whose padding is wrong (the wrong key, damaged data).
    static Result<std::vector<std::uint8_t>> desCbcEncrypt(std::span<const std::uint8_t> plain, const DesBlock& key,
                                                           const DesBlock& iv);
    static Result<std::vector<std::uint8_t>> desCbcDecrypt(std::span<const std::uint8_t> cipher, const DesBlock& key,
                                                           const DesBlock& iv);
};

}  // namespace engine
