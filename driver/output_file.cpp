// The one chain of writing an output: temporary, rename, in place, the temporary kept.
#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/unfinished_outputs.h"
#include "foundation/input_bytes.h"
#include "foundation/tool_messages.h"

namespace {

constexpr const char* kTemporaryEnd = ".vantrel-part";
// Links followed to the file an output names, as many as the system follows itself.
constexpr int kLinkHops = 40;
constexpr std::size_t kBufferBytes = 1 << 16;

std::size_t name_start(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The directory as messages name it: "." for the working directory, no closing "/".
std::string shown_directory(const std::string& dir) {
    if (dir.empty()) return ".";
    return dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

// The path a symbolic link at `path` points to, read relative to the link's directory.
std::optional<std::string> link_target(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target.front() == '/' ? target : path.substr(0, name_start(path)) + target;
}

// The file `path` names now, its links followed one by one (a dangling link names the file
// writing through it would create), or the descriptor path met on the way; ELOOP for a loop.
struct named_file {
    std::string path;
    bool exists = false;
    struct stat st {};
    int descriptor = -1;
    int error = 0;
};
named_file resolve(const std::string& path) {
    named_file f{path};
    for (int hop = 0; hop <= kLinkHops; ++hop) {
        f.descriptor = input_bytes::named_descriptor(f.path);
        f.exists = f.descriptor < 0 && ::lstat(f.path.c_str(), &f.st) == 0;
        if (!f.exists) {
            if (f.descriptor < 0 && errno == ELOOP) f.error = ELOOP;
            return f;
        }
        if (!S_ISLNK(f.st.st_mode)) return f;
        const std::optional<std::string> next = link_target(f.path);
        if (!next) return f.error = errno, f;
        f.path = *next;
    }
    f.error = ELOOP;
    return f;
}

// The lowest descriptor of the writer's own: above the standard streams, one of which a run
// may be started with closed, and above 3, which a program writing an output in place is
// given the output's bytes as.
constexpr int kOwnDescriptors = 4;

// `fd` moved to the writer's own descriptors.
int own_descriptor(int fd) {
    if (fd < 0 || fd >= kOwnDescriptors) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kOwnDescriptors);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

int open_file(const std::string& path, int flags, mode_t mode = 0666) {
    return own_descriptor(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

// Why the existing file `path` cannot be opened for writing, or 0: opened without truncating
// (what only an open tells: an append-only file, a terminal), a pipe only checked (its
// reader would take an open and close for the end of its data).
int write_open_error(const std::string& path, const struct stat& st) {
    if (S_ISFIFO(st.st_mode)) return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    const int fd = open_file(path, O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// An error of making a file in a directory that the directory itself causes.
bool directory_refuses(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == EDQUOT ||
           error == ENOSPC;
}

// An error of making a temporary that writing in place does not meet: no descriptor left.
bool no_descriptor_left(int error) { return error == EMFILE || error == ENFILE; }

// A lock the file system does not take: the run goes on without one.
bool locks_unsupported(int error) {
    return error == ENOLCK || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What replacing the file `path` (as `planned`) by the temporary `fd` would lose that a
// write in place keeps: its other names, its access list, an owner or group the temporary
// cannot take; "" for nothing.
std::string replace_fault(const std::string& path, int fd, const struct stat& planned) {
    static const uid_t me = ::geteuid();
    static const gid_t my_group = ::getegid();
    if (planned.st_nlink > 1)
        return "it has other names (hard links), which a replacement would leave as they were";
    if (::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0)
        return "its access list (ACL) would not go with a replacement";
    if ((planned.st_uid != me || planned.st_gid != my_group) &&
        ::fchown(fd, planned.st_uid, planned.st_gid) != 0)
        return "it belongs to another user or group, which a replacement would not keep";
    return "";
}

// Writes the `size` bytes at `data` to `fd`; 0 or the first error.
int write_all(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Copies the file at `fd` from its start to `to`; 0 or the first error.
int copy_file(int fd, int to) {
    const std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.get(), kBufferBytes, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : 0;
        if (const int error = write_all(to, buffer.get(), static_cast<std::size_t>(n)))
            return error;
        at += n;
    }
}

// `path` with its name made "." + name + kTemporaryEnd, or, where that is too long, the start
// of the name and a hash (FNV-1a) of it; a name too long for any file stays too long, so
// that the open before the run says so.
std::string short_name(const std::string& path) {
    const std::size_t cut = name_start(path);
    const std::string name = path.substr(cut);
    const std::size_t end = std::strlen(kTemporaryEnd);
    if (1 + name.size() + end <= NAME_MAX || name.size() > NAME_MAX)
        return path.substr(0, cut) + "." + name + kTemporaryEnd;
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char mark[18];
    std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
    const std::size_t kept = NAME_MAX - 1 - (sizeof mark - 1) - end;
    return path.substr(0, cut) + "." + name.substr(0, kept) + mark + kTemporaryEnd;
}

}  // namespace

std::string temporary_path(const std::string& path) { return short_name(path); }

std::string output_fault(int error) {
    return error == kWrittenByAnotherRun ? "it is being written by another run"
                                         : std::strerror(error);
}

std::string replaced_file(const std::string& path) { return resolve(path).path; }

std::string output_temporary(const std::string& path) {
    const named_file f = resolve(path);
    if (f.error != 0 || f.descriptor >= 0 || (f.exists && !S_ISREG(f.st.st_mode))) return "";
    return temporary_path(f.path);
}

int output_file::open(const std::string& path, const std::string& label) {
    label_ = label;
    const named_file named = resolve(path);
    if (named.error != 0) return named.error;
    target_ = named.path;
    if (named.descriptor >= 0) {
        mode_ = mode::direct;
        const int flags = ::fcntl(named.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return EBADF;
        fd_ = ::fcntl(named.descriptor, F_DUPFD_CLOEXEC, kOwnDescriptors);
        return fd_ >= 0 ? 0 : errno;
    }
    if (named.exists && S_ISDIR(named.st.st_mode)) return EISDIR;
    if (named.exists && !S_ISREG(named.st.st_mode)) {
        mode_ = mode::direct;
        return write_open_error(target_, named.st);
    }
    exists_ = named.exists;
    planned_ = named.st;
    if (exists_)
        if (const int error = write_open_error(target_, planned_)) return error;
    entry_ = unfinished::add(label_);
    return open_temporary();
}

// Makes the temporary as the run's own and locks it: where the file system has no locks,
// the run goes on without one.
int output_file::open_temporary() {
    directory_ = target_.substr(0, name_start(target_));
    const std::string in = "its directory " + tool_messages::quoted(shown_directory(directory_));
    const std::string temporary = temporary_path(target_);
    name_ = temporary.substr(name_start(temporary));
    dir_fd_ = open_file(directory_.empty() ? "." : directory_, O_PATH | O_DIRECTORY);
    int error = errno;
    int fd = -1;
    if (dir_fd_ >= 0) {
        unfinished::begin_step(entry_);
        fd = own_descriptor(::openat(dir_fd_, name_.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        error = errno;
        struct stat made;
        if (fd >= 0 && ::fstat(fd, &made) == 0) unfinished::set_file(entry_, dir_fd_, name_, made);
        unfinished::end_step(entry_);
    }
    if (fd < 0) {
        if (error == EEXIST) return temporary_taken();
        name_.clear();
        if (no_descriptor_left(error))
            return go_in_place("no descriptor is left for its temporary (" +
                               std::string(std::strerror(error)) + ")");
        if (exists_ && directory_refuses(error))
            return go_in_place(in + " cannot take a new file (" + std::strerror(error) + ")");
        if (directory_refuses(error) || error == ENOENT || error == ENOTDIR) blamed_ = in;
        return error;
    }
    fd_ = fd;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && !locks_unsupported(errno)) {
        error = errno;
        discard();
        return error;
    }
    if (!exists_) return 0;
    const std::string fault = replace_fault(target_, fd_, planned_);
    if (!fault.empty()) {
        // The temporary, its name removed, holds the bytes until they are copied in.
        ::unlinkat(dir_fd_, name_.c_str(), 0);
        unfinished::clear_file(entry_);
        name_.clear();
        return go_in_place(fault);
    }
    // The replaced file keeps its permissions.
    ::fchmod(fd_, planned_.st_mode & 07777);
    return 0;
}

// The temporary's name is taken: by a running run, whose lock is held, or by a file the run
// did not make (a temporary another run left, its complete bytes perhaps), which stays as it
// is while the output goes in place.
int output_file::temporary_taken() {
    const std::string shown = tool_messages::quoted(directory_ + name_);
    const int fd = own_descriptor(
        ::openat(dir_fd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    name_.clear();
    struct stat st;
    int error = fd < 0                                ? (errno == ELOOP ? EEXIST : errno)
                : ::fstat(fd, &st) != 0               ? errno
                : S_ISDIR(st.st_mode)                 ? EISDIR
                : !S_ISREG(st.st_mode)                ? EEXIST
                : ::flock(fd, LOCK_SH | LOCK_NB) != 0 ? errno
                                                      : 0;
    if (fd >= 0) ::close(fd);
    if (error == EWOULDBLOCK) return kWrittenByAnotherRun;
    if (error == 0 || locks_unsupported(error))
        return go_in_place("its temporary " + shown +
                           " is there already, left by an earlier run; move it away to have "
                           "the output written whole");
    blamed_ = "its temporary " + shown;
    return error;
}

int output_file::go_in_place(const std::string& reason) {
    mode_ = mode::in_place;
    in_place_reason_ = reason;
    tool_messages::notice(label_ + " is written in place at the end of the run: " + reason);
    return 0;
}

std::string output_file::written_path() const {
    if (mode_ == mode::in_place) return "/dev/fd/3";
    return mode_ == mode::whole ? directory_ + name_ : target_;
}

bool output_file::writable() {
    if (fd_ >= 0) return true;
    if (error_ != 0) return false;
    if (mode_ == mode::direct)
        fd_ = open_file(target_, O_WRONLY | O_CREAT | O_TRUNC);
    else if (mode_ == mode::in_place)
        // No temporary could be made: the bytes are held in memory until they are complete.
        fd_ = own_descriptor(::memfd_create("vantrel-output", MFD_CLOEXEC));
    else
        errno = EBADF;
    if (fd_ < 0) error_ = errno;
    return fd_ >= 0;
}

void output_file::set_writer(pid_t pid) { unfinished::set_writer(entry_, pid); }

int output_file::commit() {
    if (!by_program_ && error_ == 0) writable();
    if (fd_ < 0 && error_ == 0) error_ = EBADF;
    int error = error_;
    if (mode_ == mode::direct) {
        if (fd_ >= 0 && ::close(fd_) != 0 && error == 0) error = errno;
        fd_ = -1;
    } else if (error == 0) {
        // Network file systems report some failed writes only at a close: a copy of the
        // descriptor is closed to learn them, while this one keeps the lock.
        const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, kOwnDescriptors);
        if (copy >= 0 && ::close(copy) != 0) error = errno;
    }
    if (error != 0 || mode_ == mode::direct) {
        discard();
        return error;
    }
    int refused = 0;
    if (mode_ == mode::whole) {
        unfinished::begin_step(entry_);
        const bool renamed = ::renameat(dir_fd_, name_.c_str(), AT_FDCWD, target_.c_str()) == 0;
        refused = errno;
        if (renamed) {
            unfinished::clear_file(entry_);
            name_.clear();
        }
        unfinished::end_step(entry_);
        if (renamed) {
            discard();
            return 0;
        }
    }
    unfinished::begin_step(entry_);
    error = copy_in_place();
    unfinished::end_step(entry_);
    if (error == 0 && mode_ == mode::whole)
        tool_messages::notice(label_ +
                              " was written in place: its temporary could not replace it (" +
                              std::strerror(refused) + ")");
    if (error == 0 || mode_ == mode::in_place) {
        discard();
        return error;
    }
    // Nowhere else to put them: the temporary stays, whole, no longer the run's to remove.
    tool_messages::notice(label_ + " could not be written in place either (" +
                          std::strerror(error) +
                          "): its complete contents are left in its temporary " +
                          tool_messages::quoted(directory_ + name_) +
                          "; move them away before another run writes this output");
    unfinished::clear_file(entry_);
    name_.clear();
    discard();
    return error;
}

// Writes the complete bytes of `fd_` over the file, or into a new one where there is none now:
// the file is grown to their size first, so that where the room cannot be had the earlier
// file stays as it was. 0 or the error.
int output_file::copy_in_place() {
    struct stat complete;
    if (::fstat(fd_, &complete) != 0) return errno;
    int to = open_file(target_, O_WRONLY | O_NOFOLLOW);
    const bool made = to < 0 && errno == ENOENT;
    if (made) to = open_file(target_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (to < 0) return errno;
    int error = complete.st_size > 0 ? ::posix_fallocate(to, 0, complete.st_size) : 0;
    if (error == 0) error = copy_file(fd_, to);
    if (error == 0 && ::ftruncate(to, complete.st_size) != 0) error = errno;
    if (::close(to) != 0 && error == 0) error = errno;
    if (error != 0 && made) ::unlink(target_.c_str());
    return error;
}

void output_file::discard() {
    // A step like any other: once the run is ending, the thread that ends it removes the file.
    if (entry_ >= 0) unfinished::begin_step(entry_);
    if (!name_.empty() && dir_fd_ >= 0) {
        // Removed only while its name names the file the run made.
        struct stat held, named;
        if (fd_ >= 0 && ::fstat(fd_, &held) == 0 &&
            ::fstatat(dir_fd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(held, named))
            ::unlinkat(dir_fd_, name_.c_str(), 0);
        name_.clear();
    }
    if (entry_ >= 0) unfinished::drop(entry_);
    entry_ = -1;
    close_descriptors();
}

void output_file::close_descriptors() {
    for (int* fd : {&fd_, &dir_fd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

output_file::fd_buffer::fd_buffer(int fd, int& error)
    : fd_(fd), error_(error), data_(new char[kBufferBytes]) {
    setp(data_.get(), data_.get() + kBufferBytes);
}

bool output_file::fd_buffer::drain() {
    const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
    setp(data_.get(), data_.get() + kBufferBytes);
    if (error_ == 0) error_ = write_all(fd_, data_.get(), held);
    return error_ == 0;
}

output_file::fd_buffer::int_type output_file::fd_buffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// A flush in the middle of a file (a writer's std::endl) writes nothing yet.
int output_file::fd_buffer::sync() { return error_ == 0 ? 0 : -1; }
