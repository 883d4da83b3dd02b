#include "engine/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace engine {

namespace {

constexpr std::size_t kTempSuffixLength = 6;  // mkostemp's "XXXXXX"

std::string reason(int error) { return std::generic_category().message(error); }

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::runtime_error(what + " " + path.string() + ": " + reason(error));
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    auto folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

void checkTarget(const std::filesystem::path& target) {
    auto name = target.filename();
    if (name.empty() || name == "." || name == "..") {
        throw std::runtime_error("Cannot write " + target.string() + ": not a file name");
    }
}

int closeKeepingErrno(int fd) {
    int saved = errno;
    int result = ::close(fd);
    errno = saved;
    return result;
}

// Writes all `size` bytes to `fd` (the file of `target`, for the error).
void writeAll(int fd, const char* data, std::size_t size, const std::filesystem::path& target) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write", target, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A temp file that removes itself unless it was handed over to its final name.
class TempFile {
public:
    explicit TempFile(const std::filesystem::path& target) {
        auto folder = folderOf(target);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            throw std::runtime_error("Cannot create folder " + folder.string() + ": " + ec.message());
        }
        std::string pattern = (folder / AtomicFile::tempPrefix(target)).string() +
                              std::string(kTempSuffixLength, 'X');
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd_ < 0) fail("Cannot create a temp file for", target, errno);
        path_ = buffer.data();
    }

    ~TempFile() {
        if (fd_ >= 0) closeKeepingErrno(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Writes everything, syncs it to the disk and closes the file.
    void fill(std::string_view contents, const std::filesystem::path& target) {
        writeAll(fd_, contents.data(), contents.size(), target);
        // Raw descriptor writes: nothing is buffered in this process, fsync takes it to disk.
        if (::fsync(fd_) != 0) fail("Cannot sync", target, errno);
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("Cannot close", target, errno);
    }

    const std::string& path() const { return path_; }
    void handedOver() { path_.clear(); }
    // The open descriptor, now the caller's to close.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
    std::string path_;
};

void syncFolder(const std::filesystem::path& target) {
    auto folder = folderOf(target);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("Wrote but cannot open its folder to sync:", target, errno);
    if (::fsync(fd) != 0 && errno != EINVAL) {
        closeKeepingErrno(fd);
        fail("Wrote but cannot sync the folder of", target, errno);
    }
    ::close(fd);
}

bool linkUnsupported(int error) {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EMLINK;
}

}  // namespace

std::string AtomicFile::tempPrefix(const std::filesystem::path& target) {
    return target.filename().string() + ".tmp";
}

void AtomicFile::write(const std::filesystem::path& target, std::string_view contents) {
    checkTarget(target);
    TempFile temp(target);
    temp.fill(contents, target);
    if (::rename(temp.path().c_str(), target.c_str()) != 0) fail("Cannot replace", target, errno);
    temp.handedOver();
    syncFolder(target);
}

bool AtomicFile::writeNew(const std::filesystem::path& target, std::string_view contents) {
    checkTarget(target);
    TempFile temp(target);
    temp.fill(contents, target);
    if (::link(temp.path().c_str(), target.c_str()) != 0) {
        int error = errno;
        if (error == EEXIST) return false;
        if (!linkUnsupported(error)) fail("Cannot create", target, error);
        // Filesystems without hard links: check, then rename (not race-free, still whole).
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) return false;
        if (::rename(temp.path().c_str(), target.c_str()) != 0) fail("Cannot create", target, errno);
        temp.handedOver();
    } else {
        // The target now holds the data; drop the temp name before the folder sync.
        ::unlink(temp.path().c_str());
        temp.handedOver();
    }
    syncFolder(target);
    return true;
}

std::string AtomicFile::read(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("Cannot open", file, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        closeKeepingErrno(fd);
        fail("Cannot read", file, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error("Cannot read " + file.string() + ": not a regular file");
    }
    std::string out;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            closeKeepingErrno(fd);
            fail("Cannot read", file, errno);
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

namespace {

// A temp file's name: `prefix` (any "<name>.tmp" when it is empty) and six letters or digits.
bool isTempName(const std::string& name, const std::string& prefix) {
    std::size_t at = prefix.size();
    if (prefix.empty()) {
        const std::size_t tmp = name.rfind(".tmp");
        if (tmp == std::string::npos || tmp == 0) return false;
        at = tmp + 4;
    } else if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    if (name.size() != at + kTempSuffixLength) return false;
    for (std::size_t i = at; i < name.size(); ++i) {
        char c = name[i];
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

int removeTempsIn(const std::filesystem::path& folder, const std::string& prefix) {
    int removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !isTempName(it->path().filename().string(), prefix)) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace

int AtomicFile::removeStaleTemps(const std::filesystem::path& target) {
    auto name = target.filename();
    if (name.empty() || name == "." || name == "..") return 0;
    return removeTempsIn(folderOf(target), tempPrefix(target));
}

int AtomicFile::removeStaleTempsIn(const std::filesystem::path& folder) { return removeTempsIn(folder, {}); }

void AtomicFile::syncFolders(const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail("Cannot open the folder", folder, errno);
        if (::fsync(fd) != 0 && errno != EINVAL) {
            const int error = errno;
            ::close(fd);
            fail("Cannot sync the folder", folder, error);
        }
        ::close(fd);
    }
}

void AtomicFile::syncFileSystem(const std::filesystem::path& anyPath) {
    const int fd = ::open(anyPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("Cannot open", anyPath, errno);
    if (::syncfs(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail("Cannot sync the file system of", anyPath, error);
    }
    ::close(fd);
}

// ---- Writer ----

namespace {
// An unsynced writer hands each this much to the disk as it arrives.
constexpr std::uint64_t kWriteBehindBytes = std::uint64_t{8} << 20;
}  // namespace

AtomicFile::Writer::Writer(std::filesystem::path target, bool durable) : target_(std::move(target)), durable_(durable) {
    checkTarget(target_);
    TempFile temp(target_);
    fd_ = temp.release();
    temp_ = temp.path();
    temp.handedOver();
}

AtomicFile::Writer::~Writer() { discard(); }

AtomicFile::Writer::Writer(Writer&& other) noexcept
    : target_(std::move(other.target_)), durable_(other.durable_), fd_(std::exchange(other.fd_, -1)),
      temp_(std::exchange(other.temp_, {})), written_(other.written_), handedToDisk_(other.handedToDisk_) {}

AtomicFile::Writer& AtomicFile::Writer::operator=(Writer&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        durable_ = other.durable_;
        fd_ = std::exchange(other.fd_, -1);
        temp_ = std::exchange(other.temp_, {});
        written_ = other.written_;
        handedToDisk_ = other.handedToDisk_;
    }
    return *this;
}

void AtomicFile::Writer::write(const void* data, std::size_t size) {
    if (fd_ < 0) throw std::runtime_error("Cannot write " + target_.string() + ": the file is closed");
    writeAll(fd_, static_cast<const char*>(data), size, target_);
    written_ += size;
    if (!durable_ && written_ - handedToDisk_ >= kWriteBehindBytes) {
        // Starts writing what has arrived (without waiting for it).
        ::sync_file_range(fd_, static_cast<off_t>(handedToDisk_), static_cast<off_t>(written_ - handedToDisk_),
                          SYNC_FILE_RANGE_WRITE);
        handedToDisk_ = written_;
    }
}

void AtomicFile::Writer::commit() {
    if (fd_ < 0) throw std::runtime_error("Cannot commit " + target_.string() + ": the file is closed");
    if (durable_ && ::fsync(fd_) != 0) {
        const int error = errno;
        discard();
        fail("Cannot sync", target_, error);
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        const int error = errno;
        discard();
        fail("Cannot close", target_, error);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        discard();
        fail("Cannot replace", target_, error);
    }
    temp_.clear();
    if (durable_) syncFolder(target_);
}

void AtomicFile::Writer::discard() {
    if (fd_ >= 0) closeKeepingErrno(std::exchange(fd_, -1));
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace engine
