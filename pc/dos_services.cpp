// DOS services of the virtual PC. Files live in one host directory (the
// drive); every name is resolved below it with openat2(RESOLVE_BENEATH), so
// no DOS name reaches a host file outside, and names match without regard
// to case, as on DOS.
#include "pc/dos_services.h"

#include "pc/open_beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

namespace pc {

namespace {

constexpr int16_t FIRST_HANDLE = 5;  // 0..4 are the standard devices
constexpr int16_t LAST_HANDLE = 19;  // DOS gives a program 20 handles
constexpr uint8_t CTRL_C = 0x03;
constexpr uint8_t KEYS_EXHAUSTED_STATUS = 3;
// DOS memory holds whatever was there before; a fixed pattern makes a
// program that reads memory it never wrote go wrong the same way each run.
constexpr uint8_t FRESH_MEMORY = 0xCC;
// What a read that failed part-way leaves in its buffer.
constexpr uint8_t READ_ERROR_JUNK = 0xE5;

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Opens path (relative to root) without leaving root: "..", absolute
// symlinks and symlinks that point out all fail.
int open_beneath(int root, const std::string& path, uint64_t flags, uint64_t mode = 0) {
    open_how how{};
    how.flags = flags | O_CLOEXEC;
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* p = path.empty() ? "." : path.c_str();
    long fd;
    do {
        fd = ::syscall(SYS_openat2, root, p, &how, sizeof how);
    } while (fd < 0 && errno == EAGAIN);
    if (fd < 0 && errno == ENOSYS) return open_beneath_by_hand(root, path, int(flags), unsigned(mode));
    return int(fd);
}

std::string join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool same_dos_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

std::string dos_upper(std::string name) {
    for (char& c : name) c = ascii_upper(c);
    return name;
}

// The components of a DOS name relative to the current directory; nothing
// for a name DOS would refuse here: empty, absolute, with a drive, with an
// empty component or a character that is not allowed in a name.
std::optional<std::vector<std::string>> split_dos_name(const char* name) {
    if (!name || !*name) return std::nullopt;
    std::vector<std::string> parts(1);
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '/') {
            if (parts.back().empty()) return std::nullopt;  // leading or doubled separator
            parts.emplace_back();
        } else if (c < 0x20 || std::strchr(":*?\"<>|", c)) {
            return std::nullopt;
        } else {
            parts.back() += char(c);
        }
    }
    if (parts.back().empty()) return std::nullopt;
    return parts;
}

bool is_dot_name(const std::string& part) { return part == "." || part == ".."; }

// The host name in directory dir that the DOS name names: the exact
// spelling if present, else the first case-insensitive match in byte order.
std::optional<std::string> match_in(int dir, const std::string& name) {
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    int scan_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scan_fd < 0) return std::nullopt;
    DIR* scan = ::fdopendir(scan_fd);
    if (!scan) {
        ::close(scan_fd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(scan)) {
        std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (same_dos_name(candidate, name) && (!found || candidate < *found)) found = std::string(candidate);
    }
    ::closedir(scan);
    return found;
}

// Where a DOS name points: the directory that holds its last component,
// open, with its path below the drive, and that component as given.
struct Location {
    UniqueFd dir;
    std::string dir_path;
    std::string leaf;
};

std::optional<Location> locate(int root, const char* name) {
    if (root < 0) return std::nullopt;
    auto parts = split_dos_name(name);
    if (!parts || is_dot_name(parts->back())) return std::nullopt;
    std::string path;
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
        const std::string& part = (*parts)[i];
        if (is_dot_name(part)) {
            // Left to the kernel, which refuses a ".." that climbs out.
            path = join(path, part);
            continue;
        }
        UniqueFd dir(open_beneath(root, path, O_RDONLY | O_DIRECTORY));
        if (dir.get() < 0) return std::nullopt;
        auto actual = match_in(dir.get(), part);
        if (!actual) return std::nullopt;
        path = join(path, *actual);
    }
    UniqueFd dir(open_beneath(root, path, O_RDONLY | O_DIRECTORY));
    if (dir.get() < 0) return std::nullopt;
    return Location{std::move(dir), path, parts->back()};
}

// Nth-operation fault: counts are 1-based, 0 never fires.
bool fires(uint32_t plan, uint32_t count) { return plan != 0 && plan == count; }

}  // namespace

DosServices::DosServices(std::string drive_directory, uint32_t memory_limit)
    : drive_(std::move(drive_directory)), memory_limit_(memory_limit) {
    // A drive that cannot be opened leaves every file operation failing.
    drive_fd_ = ::open(drive_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    console_sink = [](const std::string& line) { std::cout << line << std::flush; };
}

DosServices::~DosServices() {
    for (auto& [handle, fd] : files_) ::close(fd);
    if (drive_fd_ >= 0) ::close(drive_fd_);
}

int DosServices::open_in_drive(const char* name, bool for_writing) {
    auto where = locate(drive_fd_, name);
    if (!where) return -1;
    auto actual = match_in(where->dir.get(), where->leaf);
    // O_NONBLOCK keeps a FIFO from stalling the open; it is cleared below.
    int fd;
    if (!for_writing) {
        if (!actual) return -1;
        fd = open_beneath(drive_fd_, join(where->dir_path, *actual), O_RDONLY | O_NONBLOCK);
    } else if (actual) {
        fd = open_beneath(drive_fd_, join(where->dir_path, *actual), O_RDWR | O_TRUNC | O_NONBLOCK);
    } else {
        // DOS keeps names in capitals.
        fd = open_beneath(drive_fd_, join(where->dir_path, dos_upper(where->leaf)),
                          O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, 0666);
    }
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int16_t DosServices::add_handle(int fd) {
    if (fd < 0) return -1;
    for (int16_t handle = FIRST_HANDLE; handle <= LAST_HANDLE; ++handle) {
        if (!files_.contains(handle)) {
            files_[handle] = fd;
            return handle;
        }
    }
    ::close(fd);  // too many open files
    return -1;
}

int DosServices::host_fd(int16_t handle) const {
    auto it = files_.find(handle);
    return it == files_.end() ? -1 : it->second;
}

int16_t DosServices::open_read(const char* name) {
    ++counts_.opens;
    if (fires(faults.fail_open, counts_.opens)) return -1;
    return add_handle(open_in_drive(name, false));
}

int16_t DosServices::create(const char* name) {
    ++counts_.opens;
    if (fires(faults.fail_open, counts_.opens)) return -1;
    return add_handle(open_in_drive(name, true));
}

bool DosServices::seek(int16_t handle, uint32_t offset) {
    ++counts_.seeks;
    if (fires(faults.fail_seek, counts_.seeks)) return false;
    int fd = host_fd(handle);
    return fd >= 0 && ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset);
}

uint16_t DosServices::read(int16_t handle, void* buffer, uint16_t count) {
    ++counts_.reads;
    if (before_read) before_read(counts_.reads);
    int fd = host_fd(handle);
    if (fd < 0) return 0;
    if (fires(faults.fail_read, counts_.reads)) {
        std::memset(buffer, READ_ERROR_JUNK, count);
        return 0;
    }
    if (fires(faults.empty_read, counts_.reads)) return 0;
    if (fires(faults.short_read, counts_.reads) && count > 0) --count;
    auto* at = static_cast<uint8_t*>(buffer);
    uint16_t done = 0;
    while (done < count) {
        ssize_t got = ::read(fd, at + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        if (got == 0) break;  // end of file
        done = uint16_t(done + got);
    }
    return done;
}

uint16_t DosServices::write(int16_t handle, const void* buffer, uint16_t count) {
    ++counts_.writes;
    int fd = host_fd(handle);
    if (fd < 0 || fires(faults.fail_write, counts_.writes) || fires(faults.empty_write, counts_.writes)) return 0;
    if (count == 0) {
        // DOS function 40h with CX = 0 cuts the file at the current position.
        off_t here = ::lseek(fd, 0, SEEK_CUR);
        if (here >= 0) (void)::ftruncate(fd, here);
        return 0;
    }
    // A short write stands for a full disk: one byte less, and no error.
    if (fires(faults.short_write, counts_.writes)) --count;
    const auto* at = static_cast<const uint8_t*>(buffer);
    uint16_t done = 0;
    while (done < count) {
        ssize_t put = ::write(fd, at + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return 0;
        if (put == 0) break;
        done = uint16_t(done + put);
    }
    return done;
}

bool DosServices::close(int16_t handle) {
    ++counts_.closes;
    auto it = files_.find(handle);
    if (it == files_.end()) return false;
    ::close(it->second);
    files_.erase(it);
    return !fires(faults.fail_close, counts_.closes);
}

bool DosServices::rename(const char* from, const char* to) {
    ++counts_.renames;
    if (fires(faults.fail_rename, counts_.renames)) return false;
    auto source = locate(drive_fd_, from);
    auto target = locate(drive_fd_, to);
    if (!source || !target) return false;
    auto actual = match_in(source->dir.get(), source->leaf);
    // DOS refuses to rename onto a name that exists, in any spelling.
    if (!actual || match_in(target->dir.get(), target->leaf)) return false;
    std::string new_name = dos_upper(target->leaf);
    if (::renameat2(source->dir.get(), actual->c_str(), target->dir.get(), new_name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Some file systems lack RENAME_NOREPLACE; the target was checked above.
    return errno == EINVAL &&
           ::renameat(source->dir.get(), actual->c_str(), target->dir.get(), new_name.c_str()) == 0;
}

bool DosServices::remove(const char* name) {
    ++counts_.deletes;
    if (fires(faults.fail_delete, counts_.deletes)) return false;
    auto where = locate(drive_fd_, name);
    if (!where) return false;
    auto actual = match_in(where->dir.get(), where->leaf);
    // Without AT_REMOVEDIR a directory is refused, as DOS function 41h does.
    return actual && ::unlinkat(where->dir.get(), actual->c_str(), 0) == 0;
}

void* DosServices::allocate(uint16_t bytes) {
    ++counts_.allocations;
    if (fires(faults.fail_allocation, counts_.allocations)) return nullptr;
    if (uint64_t(memory_in_use_) + bytes > memory_limit_) return nullptr;
    std::vector<uint8_t> storage(bytes, FRESH_MEMORY);
    storage.reserve(1);  // even an empty block gets an address of its own
    void* block = storage.data();
    blocks_.emplace(block, std::move(storage));
    memory_in_use_ += bytes;
    return block;
}

void DosServices::release(void* block) {
    // A null or unknown block is ignored: DOS would refuse it with an error
    // that nobody reads.
    auto it = blocks_.find(block);
    if (it == blocks_.end()) return;
    memory_in_use_ -= uint32_t(it->second.size());
    blocks_.erase(it);
}

void DosServices::console_line(const char* text) {
    std::string line = text ? text : "";
    line += "\r\n";
    transcript_ += line;
    if (teletype)
        for (char c : line) teletype(static_cast<uint8_t>(c));
    if (console_sink) console_sink(line);
}

uint8_t DosServices::read_key() {
    ++counts_.key_reads;
    if (!waited_for_key_) {
        waited_for_key_ = true;
        if (on_first_key_wait) on_first_key_wait();
    }
    if (keys_.empty() && key_source) queue_keys(key_source());
    if (keys_.empty()) throw ProgramEnd{ProgramEnd::Why::keys_exhausted, KEYS_EXHAUSTED_STATUS};
    uint8_t key = keys_.front();
    keys_.pop_front();
    if (key == CTRL_C) {
        // DOS echoes the break and its default handler ends the program.
        console_line("^C");
        throw ProgramEnd{ProgramEnd::Why::break_key, 0};
    }
    return key;
}

void DosServices::exit(uint8_t status) { throw ProgramEnd{ProgramEnd::Why::exit, status}; }

void DosServices::queue_keys(const std::string& keys) {
    for (char key : keys) keys_.push_back(static_cast<uint8_t>(key));
}

}  // namespace pc
