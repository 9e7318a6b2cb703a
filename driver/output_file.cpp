// Whole-file writing through a temporary, its fallbacks, and the names it uses.
#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "foundation/input_bytes.h"
#include "foundation/tool_messages.h"

namespace {

constexpr const char* kTemporaryEnd = ".vantrel-part";
// The ending of complete bytes kept when they could go neither in place of the file nor into it.
constexpr const char* kKeptEnd = ".vantrel-complete";
// Links followed to the file an output names, as many as the system follows itself.
constexpr int kLinkHops = 40;

std::size_t name_start(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The directory part of `path` as a path of its own ("." for a bare name).
std::string directory_of(const std::string& path) {
    const std::size_t cut = name_start(path);
    return cut == 0 ? "." : path.substr(0, cut);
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
// writing through it would create), and the descriptor path met on the way, if any.
struct named_file {
    std::string path;
    bool exists = false;
    struct stat st {};
    int descriptor = -1;
};
named_file resolve(const std::string& path) {
    named_file f{path};
    for (int hop = 0; hop <= kLinkHops; ++hop) {
        f.descriptor = f.descriptor >= 0 ? f.descriptor : input_bytes::named_descriptor(f.path);
        f.exists = ::lstat(f.path.c_str(), &f.st) == 0;
        if (!f.exists || !S_ISLNK(f.st.st_mode) || f.descriptor >= 0) break;
        const std::optional<std::string> next = link_target(f.path);
        if (!next) break;
        f.path = *next;
    }
    // A link left at the end (a loop, one too many) is what an open would fail on.
    if (f.exists && S_ISLNK(f.st.st_mode)) f.exists = ::stat(f.path.c_str(), &f.st) == 0;
    return f;
}

// `fd` moved above the standard streams, one of which a run may be started with closed.
int above_standard_streams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

int open_file(const std::string& path, int flags, mode_t mode = 0666) {
    return above_standard_streams(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

// Opens `path` to be written over in place; an existing file without O_CREAT, which a sticky
// directory refuses for another user's file.
int open_in_place(const std::string& path) {
    const int fd = open_file(path, O_WRONLY | O_TRUNC);
    return fd >= 0 || errno != ENOENT ? fd : open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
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

// What a directory lets an output do, learnt once a run: its sticky bit, and its renames.
struct directory_facts {
    bool sticky = false;
    uid_t owner = 0;
    std::string rename_fault;  // "" when a rename works
};

// The directory as messages name it: "." for the working directory, no closing "/".
std::string shown_directory(const std::string& dir) {
    return dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

// Moves the temporary at `temporary` to a second name of the temporary form, this
// process's own, and back: no other file is made, and the lock on it goes with it.
std::string try_rename(const std::string& dir, int at, const std::string& temporary) {
    const std::string aside = (at != AT_FDCWD || dir == "." ? "" : dir) + ".vantrel-probe-" +
                              std::to_string(::getpid()) + kTemporaryEnd;
    if (::renameat(at, temporary.c_str(), at, aside.c_str()) != 0)
        return "the file system of " + tool_messages::quoted(shown_directory(dir)) +
               " does not rename a file (" + std::strerror(errno) + ")";
    if (::renameat(at, aside.c_str(), at, temporary.c_str()) != 0) ::unlinkat(at, aside.c_str(), 0);
    return "";
}

// The facts of `dir`, learnt with the temporary just made there; the caller holds the list
// of files in progress, so an end of the run finds the temporary where the list says.
std::map<std::string, directory_facts> known_directories;

const directory_facts& facts_of(const std::string& dir, int at, const std::string& temporary) {
    const auto found = known_directories.find(dir);
    if (found != known_directories.end()) return found->second;
    directory_facts facts;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        facts.sticky = (st.st_mode & S_ISVTX) != 0;
        facts.owner = st.st_uid;
    }
    facts.rename_fault = try_rename(dir, at, temporary);
    return known_directories.emplace(dir, std::move(facts)).first->second;
}

// Why the temporary just made in `dir` (`temporary`, open as `fd`) cannot replace the file
// there (`planned`, if it exists) or would lose what a write in place keeps: its other
// names, its access list, an owner or group the temporary cannot take; or "".
std::string replace_fault(const std::string& dir, int at, const std::string& temporary, int fd,
                          const std::optional<struct stat>& planned, const std::string& path) {
    static const uid_t me = ::geteuid(), my_group = ::getegid();
    const directory_facts& facts = facts_of(dir, at, temporary);
    if (!planned) return facts.rename_fault;
    if (planned->st_nlink > 1)
        return "it has other names (hard links), which a replacement would leave";
    if (::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0)
        return "its access list (ACL) would not go with a replacement";
    if ((planned->st_uid != me || planned->st_gid != my_group) &&
        ::fchown(fd, planned->st_uid, planned->st_gid) != 0)
        return "it belongs to another user or group, which a replacement would not keep";
    if (facts.sticky && me != 0 && planned->st_uid != me && facts.owner != me)
        return "in the sticky directory " + tool_messages::quoted(shown_directory(dir)) +
               " another user's file cannot be replaced";
    return facts.rename_fault;
}

// A temporary opened (and locked, with `locking`), then checked to be still the file its
// name names and a plain file of one name (else it is another's, not one to cut).
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class take { done, again, failed, unlocked };
take take_temporary(int at, const std::string& name, bool locking, int& taken, int& error) {
    // Made anew where it can be, so that a failure removes only what the run made; without a
    // lock, a name taken is one left behind by this process's id, removed and made again.
    const auto open_at = [&](int flags) {
        return above_standard_streams(
            ::openat(at, name.c_str(), flags | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666));
    };
    bool made = true;
    int fd = open_at(O_CREAT | O_EXCL);
    struct stat held, named;
    const auto named_now = [&] {
        return ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (fd < 0 && errno == EEXIST && !locking) {
        if (named_now() && S_ISREG(named.st_mode) && ::unlinkat(at, name.c_str(), 0) == 0)
            return take::again;
        errno = EEXIST;
    }
    if (fd < 0 && errno == EEXIST && locking) fd = open_at(O_NONBLOCK), made = false;
    if (fd < 0) return error = errno, take::failed;
    const auto fail = [&](int why) {
        if (made) ::unlinkat(at, name.c_str(), 0);
        ::close(fd);
        error = why;
        return take::failed;
    };
    if (!locking) return taken = fd, take::done;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Without locks a temporary found there may be another run's: left as it is.
        if (!locks_unsupported(errno))
            return fail(errno == EWOULDBLOCK ? kWrittenByAnotherRun : errno);
        fail(0);
        return take::unlocked;
    }
    const bool same = ::fstat(fd, &held) == 0 && named_now() && same_file(held, named);
    if (same && S_ISREG(held.st_mode) && held.st_nlink == 1) {
        if (::ftruncate(fd, 0) == 0 && ::fcntl(fd, F_SETFL, 0) == 0) return taken = fd, take::done;
        return fail(errno);
    }
    ::close(fd);
    if (same && !S_ISREG(held.st_mode)) return error = EEXIST, take::failed;
    if (same) ::unlinkat(at, name.c_str(), 0);
    return take::again;
}

// Copies the file at `fd` from its start to `to`; 0 or the first error.
int copy_file(int fd, int to) {
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.get(), 1 << 16, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.get() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return w < 0 ? errno : EIO;
            done += w;
        }
        at += n;
    }
}

// `path` with its name made `start` + name + `end`, or, where that is too long, the start of
// the name and a hash (FNV-1a) of it; a name too long for any file stays too long, so that
// the open before the run says so.
std::string short_name(const std::string& path, const std::string& start, const std::string& end) {
    const std::size_t cut = name_start(path);
    const std::string name = path.substr(cut);
    if (start.size() + name.size() + end.size() <= NAME_MAX || name.size() > NAME_MAX)
        return path.substr(0, cut) + start + name + end;
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char mark[18];
    std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
    const std::size_t kept = NAME_MAX - start.size() - (sizeof mark - 1) - end.size();
    return path.substr(0, cut) + start + name.substr(0, kept) + mark + end;
}

}  // namespace

std::string temporary_path(const std::string& path) { return short_name(path, ".", kTemporaryEnd); }

std::string record_temporary_path(const std::string& path) {
    static const std::string own = "~" + std::to_string(::getpid()) + kTemporaryEnd;
    return short_name(path, ".", own);
}

bool is_temporary_name(const std::string& path) {
    const std::size_t cut = name_start(path);
    const std::size_t end = std::strlen(kTemporaryEnd);
    return path.size() >= cut + 1 + end && path[cut] == '.' &&
           path.compare(path.size() - end, end, kTemporaryEnd) == 0;
}

std::string output_fault(int error) {
    return error == kWrittenByAnotherRun ? "it is being written by another run"
                                         : std::strerror(error);
}

std::string replaced_file(const std::string& path) { return resolve(path).path; }

std::string output_temporary(const std::string& path) {
    const named_file f = resolve(path);
    if (f.descriptor >= 0 || (f.exists && !S_ISREG(f.st.st_mode))) return "";
    return temporary_path(f.path);
}

output_file::output_file(output_file&& other) noexcept { *this = std::move(other); }

output_file& output_file::operator=(output_file&& other) noexcept {
    if (this == &other) return *this;
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    directory_ = std::move(other.directory_);
    label_ = std::move(other.label_);
    blamed_ = std::move(other.blamed_);
    in_place_reason_ = std::move(other.in_place_reason_);
    planned_ = other.planned_;
    mode_ = other.mode_;
    fd_ = other.fd_;
    temp_fd_ = other.temp_fd_;
    dir_fd_ = other.dir_fd_;
    error_ = other.error_;
    by_program_ = other.by_program_;
    entry_ = other.entry_;
    other.temporary_.clear();
    other.fd_ = other.temp_fd_ = other.dir_fd_ = other.entry_ = -1;
    return *this;
}

int output_file::open(const std::string& path, const std::string& label, lock locking) {
    *this = output_file();
    label_ = label;
    const named_file named = resolve(path);
    target_ = named.path;
    if (named.exists && S_ISDIR(named.st.st_mode)) return EISDIR;
    if (named.descriptor >= 0) {
        mode_ = mode::descriptor;
        target_ = std::to_string(named.descriptor);
        const int flags = ::fcntl(named.descriptor, F_GETFL);
        return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY ? 0 : EBADF;
    }
    if (named.exists && !S_ISREG(named.st.st_mode)) {
        mode_ = mode::device;
        target_ = path;
        return write_open_error(path, named.st);
    }
    // A record's file that is not there yet is made at once: whole or, removed, absent.
    if (locking == lock::none && !named.exists) {
        if (open_fresh(label)) return 0;
        if (errno == EEXIST) return open(path, label, locking);  // made meanwhile
    }
    if (named.exists)
        if (const int error = write_open_error(target_, named.st)) return error;
    planned_ = named.exists ? std::optional<struct stat>(named.st) : std::nullopt;
    return open_regular(label, locking);
}

bool output_file::open_fresh(const std::string& label) {
    const auto held = unfinished::hold();
    entry_ = unfinished::add(target_, label);
    fd_ = open_file(target_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd_ >= 0) return mode_ = mode::fresh, true;
    const int error = errno;
    unfinished::drop(entry_);
    entry_ = -1;
    errno = error;
    return false;
}

int output_file::open_regular(const std::string& label, lock locking) {
    const bool exists = planned_.has_value();
    directory_ = directory_of(target_);
    temporary_ = locking == lock::held ? temporary_path(target_) : record_temporary_path(target_);
    const auto held = unfinished::hold();
    // A directory known not to rename takes no temporary.
    const auto known = known_directories.find(directory_);
    if (known != known_directories.end() && !known->second.rename_fault.empty()) {
        entry_ = unfinished::add("", label);
        return in_place(known->second.rename_fault);
    }
    // A run's own output holds its directory, so a directory moved meanwhile changes nothing;
    // in the list before the temporary exists, so that an end of the run removes it.
    if (locking == lock::held) dir_fd_ = open_file(directory_, O_PATH | O_DIRECTORY);
    entry_ = unfinished::add(temporary_name(), label, at());
    int error = EAGAIN;
    take taken = take::again;
    for (int attempt = 0; attempt < 8 && taken == take::again; ++attempt) {
        taken = take_temporary(at(), temporary_name(), locking == lock::held, temp_fd_, error);
        // A file system without locks: a temporary of this run's own, as a record's.
        if (taken != take::unlocked) continue;
        locking = lock::none;
        temporary_ = record_temporary_path(target_);
        unfinished::drop(entry_);
        entry_ = unfinished::add(temporary_name(), label, at());
        taken = take::again;
    }
    if (taken != take::done) {
        const std::string tried = temporary_;
        temporary_.clear();
        // The file itself can be written: checked above.
        if (no_descriptor_left(error) || (exists && directory_refuses(error)))
            return in_place(no_descriptor_left(error)
                                ? "no descriptor is left for its temporary (" +
                                      std::string(std::strerror(error)) + ")"
                                : "its directory " +
                                      tool_messages::quoted(shown_directory(directory_)) +
                                      " cannot take a new file (" + std::strerror(error) + ")");
        unfinished::drop(entry_);
        entry_ = -1;
        if (error == kWrittenByAnotherRun) return error;
        struct stat on_name;
        if (directory_refuses(error) || error == ENOENT || error == ENOTDIR)
            blamed_ = "its directory " + tool_messages::quoted(shown_directory(directory_));
        else if (::lstat(tried.c_str(), &on_name) == 0)
            blamed_ = "its temporary " + tool_messages::quoted(tried);
        return error;
    }
    const std::string fault =
        replace_fault(directory_, at(), temporary_name(), temp_fd_, planned_, target_);
    if (!fault.empty()) {
        ::unlinkat(at(), temporary_name().c_str(), 0);
        ::close(temp_fd_);
        temp_fd_ = -1;
        return in_place(fault);
    }
    // The replaced file keeps its permissions.
    if (exists) ::fchmod(temp_fd_, planned_->st_mode & 07777);
    // A run's own output is written at the end through a second descriptor (its close reports
    // the last errors) while this one holds the lock.
    if (locking == lock::none) std::swap(fd_, temp_fd_);
    return 0;
}

std::string output_file::temporary_name() const {
    return dir_fd_ >= 0 ? temporary_.substr(name_start(temporary_)) : temporary_;
}

int output_file::in_place(const std::string& reason) {
    in_place_reason_ = reason;
    mode_ = mode::in_place;
    temporary_.clear();
    unfinished::set_path(entry_, "");
    return 0;
}

bool output_file::writable() {
    if (fd_ >= 0) return true;
    if (target_.empty()) return false;
    switch (mode_) {
        case mode::fresh:
            return false;
        case mode::whole:
            if (temp_fd_ < 0) return false;
            // No descriptor left for a second: written through the one that holds the lock.
            fd_ = ::fcntl(temp_fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (fd_ < 0) std::swap(fd_, temp_fd_);
            break;
        case mode::descriptor:
            fd_ = ::fcntl(std::stoi(target_), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            break;
        case mode::device:
            fd_ = open_file(target_, O_WRONLY | O_CREAT | O_TRUNC);
            break;
        case mode::in_place: {
            // Written over from here on: a partial file goes with an end of the run.
            const auto held = unfinished::hold();
            fd_ = open_in_place(target_);
            if (fd_ >= 0) unfinished::set_path(entry_, target_);
            break;
        }
    }
    if (fd_ < 0 && error_ == 0) error_ = errno;
    return fd_ >= 0;
}

void output_file::writer_finished() {
    const auto held = unfinished::hold();
    unfinished::set_writer(entry_, 0);
}

int output_file::commit() {
    if (!by_program_ && !writable() && error_ == 0) error_ = EBADF;
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (mode_ == mode::fresh && error_ == 0) {
        const auto held = unfinished::hold();
        forget_temporary();
    }
    if (mode_ != mode::whole || error_ != 0) {
        discard();
        return error_;
    }
    // Renamed under the lock, and only into the directory the temporary was made in.
    struct stat held, named, made_in, now_at;
    const bool moved = dir_fd_ >= 0 && ::fstat(dir_fd_, &made_in) == 0 &&
                       (::stat(directory_.c_str(), &now_at) != 0 || !same_file(made_in, now_at));
    if (!moved && temp_fd_ >= 0 &&
        (::fstat(temp_fd_, &held) != 0 ||
         ::fstatat(at(), temporary_name().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
         !same_file(held, named)))
        error_ = ENOENT;
    int refused = moved ? ENOENT : error_;
    if (!moved && error_ == 0) {
        if (renamed_into_place()) return 0;
        refused = errno;
        // The directory's later files are written in place at once.
        const auto held_list = unfinished::hold();
        known_directories[directory_].rename_fault =
            "its temporaries could not replace its files (" + std::string(std::strerror(refused)) +
            ")";
    }
    error_ = 0;
    return keep_whole(
        moved,
        moved ? "its directory " + tool_messages::quoted(shown_directory(directory_)) +
                    " was moved during the run"
              : "its temporary could not replace it (" + std::string(std::strerror(refused)) + ")");
}

// The complete temporary could not replace the file (for `why`): its bytes go in
// place, or else are kept whole under a name that says what they are.
int output_file::keep_whole(bool moved, const std::string& why) {
    const int source = temp_fd_ >= 0 ? temp_fd_
                                     : above_standard_streams(::openat(
                                           at(), temporary_name().c_str(), O_RDONLY | O_CLOEXEC));
    const int error = source < 0 ? errno : copy_in_place(source);
    if (error == 0) {
        if (source != temp_fd_) ::close(source);
        tool_messages::notice(label_ + " was written in place: " + why);
        discard();
        return 0;
    }
    const std::string kept = source < 0 ? "" : keep_copy(source, moved);
    if (source != temp_fd_ && source >= 0) ::close(source);
    const std::string failed =
        std::string(" could not be written in place either (") +
        (error == EEXIST ? "another file is there now" : std::strerror(error)) + ")";
    if (!kept.empty()) {
        tool_messages::notice(label_ + failed + ": its complete contents are kept in " +
                              tool_messages::quoted(kept));
        discard();
        return error;
    }
    // Nowhere else to keep them: the temporary stays, no longer the run's to remove.
    tool_messages::notice(label_ + failed + ": its complete contents are left in its temporary " +
                          tool_messages::quoted(temporary_) +
                          "; move them away before another run writes this output");
    const auto held = unfinished::hold();
    forget_temporary();
    close_descriptors();
    return error;
}

// Writes `source` in place into the file the check found, unchanged, or a new one where the
// path names nothing now; 0 or the error (EEXIST: another file is there).
int output_file::copy_in_place(int source) {
    const auto open_target = [this](int flags) {
        return above_standard_streams(
            ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | flags, 0666));
    };
    int to = planned_ ? open_target(0) : -1;
    const bool made = to < 0 && (!planned_ || errno == ENOENT);
    if (made) to = open_target(O_CREAT | O_EXCL);
    if (to < 0) return errno == ELOOP ? EEXIST : errno;
    struct stat now;
    const bool same = made || (::fstat(to, &now) == 0 && same_file(now, *planned_) &&
                               now.st_ctim.tv_sec == planned_->st_ctim.tv_sec &&
                               now.st_ctim.tv_nsec == planned_->st_ctim.tv_nsec);
    int error = !same ? EEXIST : ::ftruncate(to, 0) != 0 ? errno : copy_file(source, to);
    if (::close(to) != 0 && error == 0) error = errno;
    return error;
}

// Copies `source` to "NAME.vantrel-complete" ("NAME.2.…", …) beside the temporary; its path.
std::string output_file::keep_copy(int source, bool moved) {
    const std::string name = target_.substr(name_start(target_));
    const std::string in = dir_fd_ >= 0 || directory_ == "." ? "" : directory_;
    for (int n = 1; n <= 99; ++n) {
        const std::string kept =
            short_name(in + name, "", (n == 1 ? "" : "." + std::to_string(n)) + kKeptEnd);
        const int to = above_standard_streams(::openat(
            at(), kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (to < 0 && errno == EEXIST) continue;
        if (to < 0) return "";
        const int error = copy_file(source, to);
        if (::close(to) != 0 || error != 0) {
            ::unlinkat(at(), kept.c_str(), 0);
            return "";
        }
        // A directory moved during the run is named where it is now.
        const std::optional<std::string> now =
            moved ? link_target("/proc/self/fd/" + std::to_string(dir_fd_)) : std::nullopt;
        const std::string shown = kept.substr(name_start(kept));
        return now ? *now + "/" + shown : (directory_ == "." ? "" : directory_) + shown;
    }
    return "";
}

bool output_file::renamed_into_place() {
    const auto held = unfinished::hold();
    if (::renameat(at(), temporary_name().c_str(), AT_FDCWD, target_.c_str()) != 0) return false;
    forget_temporary();
    close_descriptors();
    return true;
}

void output_file::forget_temporary() {
    unfinished::drop(entry_);
    entry_ = -1;
    temporary_.clear();
}

void output_file::discard() {
    if (entry_ >= 0 || !temporary_.empty()) {
        const auto held = unfinished::hold();
        if (!temporary_.empty()) ::unlinkat(at(), temporary_name().c_str(), 0);
        // A file the run made, not whole.
        if (mode_ == mode::fresh && entry_ >= 0) ::unlink(target_.c_str());
        forget_temporary();
    }
    close_descriptors();
}

void output_file::close_descriptors() {
    for (int* fd : {&fd_, &temp_fd_, &dir_fd_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

output_file::fd_buffer::fd_buffer(int fd, int& error)
    : fd_(fd), error_(error), data_(new char[1 << 16]) {
    setp(data_.get(), data_.get() + (1 << 16));
}

bool output_file::fd_buffer::drain() {
    const char* from = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(data_.get(), data_.get() + (1 << 16));
    while (left > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, from, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            break;
        }
        from += n;
        left -= static_cast<std::size_t>(n);
    }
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
