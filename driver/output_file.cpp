// Whole-file writing through a locked temporary, and its removal when the run is ended.
#include "driver/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kTemporaryEnd = ".vantrel-part";
// Links followed to the file an output names, as many as the system follows itself.
constexpr int kLinkHops = 40;

std::size_t name_start(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The path a symbolic link at `path` points to, read relative to the link's directory.
std::optional<std::string> link_target(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target.front() == '/' ? target : path.substr(0, name_start(path)) + target;
}

// Paths of the system's own descriptors ("/dev/stdout", "/dev/fd/3", "/proc/self/fd/1"): what
// they name is written in place, never replaced. A device is written in place anyway, and a
// plain file elsewhere under /dev (a file system of its own, as /dev/shm) is a file as any.
bool system_path(const std::string& path) {
    return path.rfind("/proc/", 0) == 0 || path.rfind("/dev/fd/", 0) == 0 || path == "/dev/stdin" ||
           path == "/dev/stdout" || path == "/dev/stderr";
}

// The file `path` names now: its links followed one by one (a dangling link names the file
// that writing through it would create), and whether a step went through a system path.
struct named_file {
    std::string path;
    bool system = false;
};
named_file resolve(const std::string& path) {
    named_file f{path, system_path(path)};
    struct stat st;
    for (int hop = 0; hop < kLinkHops && ::lstat(f.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
         ++hop) {
        const std::optional<std::string> next = link_target(f.path);
        if (!next) break;
        f.path = *next;
        f.system = f.system || system_path(f.path);
    }
    return f;
}

// `fd` moved above the standard streams: a run started with one of them closed gets that
// number from its first open, and the stream's writes would then land in the output.
int above_standard_streams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

// ---- the temporaries a signal removes ----

// The temporaries open at one time: the run's gamma file, log and JSON model file, and the
// few files of the record being written.
constexpr int kSlots = 16;
struct temporary_slot {
    char path[4096];
    char label[1024];
    volatile std::sig_atomic_t used;
    volatile std::sig_atomic_t owned;  // the temporary is this run's: made and locked by it
    volatile pid_t writer;             // a program writing the temporary for the run (0: none)
};
temporary_slot slots[kSlots];

bool copy_into(char* to, std::size_t room, const std::string& from) {
    if (from.size() >= room) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

int claim_slot(const std::string& path, const std::string& label) {
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used) continue;
        if (!copy_into(slots[i].path, sizeof slots[i].path, path) ||
            !copy_into(slots[i].label, sizeof slots[i].label, label))
            return -1;
        slots[i].writer = 0;
        slots[i].owned = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void release_slot(int slot) {
    if (slot >= 0) slots[slot].used = 0;
}

// Removes the slot's temporary; a program still writing it is ended first, or it would
// make the temporary again once the run is gone. Safe in a signal handler.
void remove_slot_temporary(temporary_slot& slot) {
    if (!slot.owned) return;
    const pid_t writer = slot.writer;
    if (writer > 0 && ::kill(writer, SIGKILL) == 0)
        while (::waitpid(writer, nullptr, 0) < 0 && errno == EINTR) {
        }
    ::unlink(slot.path);
}

void write_text(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) text += n, left -= static_cast<std::size_t>(n);
    }
}

// The signals whose default action ends the run, and which a user, a job scheduler or a
// limit sends to end it (SIGXCPU: the CPU time limit), by name.
struct ending_signal {
    int number;
    const char* name;
};
constexpr ending_signal ending_signals[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},
    {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
    {SIGALRM, "SIGALRM"}, {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"},
};

const char* signal_name(int signal) {
    for (const ending_signal& s : ending_signals)
        if (s.number == signal) return s.name;
    return "a signal";
}

// The ending signals held back on the calling thread for its lifetime, so that a signal
// arriving while a temporary is made or renamed is handled once its slot tells the truth.
class ending_signals_held {
public:
    ending_signals_held() {
        sigset_t held;
        sigemptyset(&held);
        for (const ending_signal& s : ending_signals) sigaddset(&held, s.number);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~ending_signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;

private:
    sigset_t before_;
};

// A temporary: opened and locked, then checked to be still the file its name names (a run
// that held the lock may have renamed or removed it meanwhile) and to be a plain file of one
// name (another name would be another file's, not a temporary to cut).
enum class take { done, again, failed };
take take_temporary(const std::string& path, int& taken, int& error) {
    const int fd = above_standard_streams(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd < 0) return error = errno, take::failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? kWrittenByAnotherRun : errno;
        ::close(fd);
        return take::failed;
    }
    struct stat held, named;
    if (::fstat(fd, &held) != 0) {
        error = errno;
        ::close(fd);
        return take::failed;
    }
    const bool same = ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                      named.st_ino == held.st_ino;
    if (same && S_ISREG(held.st_mode) && held.st_nlink == 1) {
        if (::ftruncate(fd, 0) == 0 && ::fcntl(fd, F_SETFL, 0) == 0) {
            taken = fd;
            return take::done;
        }
        error = errno;
        ::close(fd);
        return take::failed;
    }
    if (same && !S_ISREG(held.st_mode)) {
        ::close(fd);
        return error = EEXIST, take::failed;
    }
    if (same) ::unlink(path.c_str());
    ::close(fd);
    return take::again;
}

}  // namespace

std::string temporary_path(const std::string& path) {
    const std::size_t cut = name_start(path);
    const std::string name = path.substr(cut);
    const std::size_t end = std::strlen(kTemporaryEnd);
    // A name too long for any file keeps a temporary too long as well, so that the open
    // before the run says so.
    if (1 + name.size() + end <= NAME_MAX || name.size() > NAME_MAX)
        return path.substr(0, cut) + "." + name + kTemporaryEnd;
    // A name that leaves no room for the temporary's ends keeps its start and a fixed hash
    // (FNV-1a) of the whole name, so that the temporary stays one name of the directory.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char mark[18];
    std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
    const std::size_t kept = NAME_MAX - 1 - (sizeof mark - 1) - end;
    return path.substr(0, cut) + "." + name.substr(0, kept) + mark + kTemporaryEnd;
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

// ---- output_file ----

output_file::output_file(output_file&& other) noexcept { *this = std::move(other); }

output_file& output_file::operator=(output_file&& other) noexcept {
    if (this == &other) return *this;
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    fd_ = other.fd_;
    lock_fd_ = other.lock_fd_;
    error_ = other.error_;
    slot_ = other.slot_;
    direct_ = other.direct_;
    other.temporary_.clear();
    other.fd_ = other.lock_fd_ = other.slot_ = -1;
    return *this;
}

namespace {

// Where an output at `path` is written: the file it replaces, or, for one written in place,
// the path as given (a link to a descriptor need not name a path at all: "pipe:[…]").
struct placement {
    std::string target;
    bool direct = false;
    bool exists = false;
    struct stat st {};
    int error = 0;
};
// Why the existing file `path` cannot be opened for writing, or 0. A pipe is only checked
// for the right to (its reader would take an open and close for the end of its data);
// anything else is opened, without truncating it, so that what only an open tells (a
// terminal that is no device, an append-only or immutable file) is known before the run.
int write_open_error(const std::string& path, const struct stat& st) {
    if (S_ISFIFO(st.st_mode)) return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

placement place(const std::string& path) {
    placement p;
    const named_file named = resolve(path);
    p.target = named.path;
    p.exists = ::stat(p.target.c_str(), &p.st) == 0;
    if (!p.exists && errno != ENOENT) return p.error = errno, p;
    if (p.exists && S_ISDIR(p.st.st_mode)) return p.error = EISDIR, p;
    p.direct = named.system || (p.exists && !S_ISREG(p.st.st_mode));
    if (p.exists) p.error = write_open_error(p.target, p.st);
    if (p.direct) p.target = path;
    return p;
}

}  // namespace

std::string replaced_file(const std::string& path) { return resolve(path).path; }

std::string output_temporary(const std::string& path) {
    const placement p = place(path);
    return p.error != 0 || p.direct ? "" : temporary_path(p.target);
}

int output_file::open(const std::string& path, const std::string& label) {
    discard();
    error_ = 0;
    failed_temporary_.clear();
    const placement where = place(path);
    target_ = where.target;
    direct_ = where.direct;
    if (where.error != 0 || direct_) return where.error;
    const bool exists = where.exists;
    const struct stat& st = where.st;
    temporary_ = temporary_path(target_);
    const ending_signals_held held;
    // In the signal's list before the temporary exists, and owned once it is locked, so that
    // a signal at any point removes it if it is this run's and never if it is another's.
    slot_ = claim_slot(temporary_, label);
    int error = EAGAIN;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const take taken = take_temporary(temporary_, lock_fd_, error);
        if (taken == take::again) continue;
        if (taken == take::failed) {
            // Something else sits on the temporary's name (a directory, a link): name it.
            struct stat on_name;
            if (error != kWrittenByAnotherRun && ::lstat(temporary_.c_str(), &on_name) == 0)
                failed_temporary_ = temporary_;
            break;
        }
        if (slot_ >= 0) slots[slot_].owned = 1;
        // The replaced file keeps its permissions.
        if (exists) ::fchmod(lock_fd_, st.st_mode & 07777);
        fd_ = ::fcntl(lock_fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (fd_ < 0) break;
        return 0;
    }
    if (lock_fd_ >= 0) error = errno;  // the second descriptor could not be made
    discard();
    return error;
}

void output_file::written_by(pid_t writer) {
    if (slot_ >= 0) slots[slot_].writer = writer;
}

bool output_file::opened() {
    if (fd_ >= 0) return true;
    if (!direct_ || target_.empty()) return false;
    fd_ = above_standard_streams(
        ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd_ < 0 && error_ == 0) error_ = errno;
    return fd_ >= 0;
}

int output_file::commit() {
    if (!opened() && error_ == 0) error_ = EBADF;
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (direct_ || temporary_.empty()) return error_;
    // Renamed while the lock is held, so that no other run takes the temporary over between.
    struct stat held, named;
    if (error_ == 0 && (::fstat(lock_fd_, &held) != 0 || ::lstat(temporary_.c_str(), &named) != 0))
        error_ = errno;
    if (error_ == 0 && (held.st_dev != named.st_dev || held.st_ino != named.st_ino))
        error_ = ENOENT;
    // Out of the signal's list first: once renamed, the name may be another run's temporary.
    const ending_signals_held signals_held;
    if (error_ == 0) {
        release_slot(slot_);
        slot_ = -1;
    }
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ == 0) temporary_.clear();
    discard();
    return error_;
}

void output_file::discard() {
    if (!temporary_.empty() && lock_fd_ >= 0) ::unlink(temporary_.c_str());
    temporary_.clear();
    close_descriptors();
    release_slot(slot_);
    slot_ = -1;
}

void output_file::close_descriptors() {
    if (fd_ >= 0) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    fd_ = lock_fd_ = -1;
}

bool output_file::fd_buffer::drain() {
    const char* from = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    setp(data_, data_ + sizeof data_);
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

int output_file::fd_buffer::sync() { return drain() ? 0 : -1; }

// ---- the end of a run by a signal ----

void remove_temporaries() {
    for (temporary_slot& slot : slots)
        if (slot.used) remove_slot_temporary(slot);
}

namespace {

// Removes every temporary still open and names its output as "vantrel: CAUSE: the log file
// 's.log' (-l or LOGFILE) was not written"; whether any was.
bool name_unwritten(const char* cause) {
    bool named = false;
    for (temporary_slot& slot : slots) {
        if (!slot.used) continue;
        remove_slot_temporary(slot);
        char line[sizeof slot.label + 64] = "vantrel: ";
        std::strcat(line, cause);
        std::strcat(line, ": ");
        std::strcat(line, slot.label);
        std::strcat(line, " was not written\n");
        write_text(line);
        named = true;
    }
    return named;
}

// A library that ends the process through exit (the parallel runtime when it cannot start
// a thread) ends it with outputs still open: their temporaries go with it.
void on_exit_inside_the_run() { name_unwritten("the run ended early"); }

}  // namespace

void end_on_signal(int signal) {
    const char* name = signal_name(signal);
    char cause[64] = "ended by ";
    std::strcat(cause, name);
    if (!name_unwritten(cause)) {
        write_text("vantrel: ");
        write_text(cause);
        write_text("\n");
    }
    ::_exit(1);
}

void install_output_signals() {
    std::atexit(on_exit_inside_the_run);
    std::signal(SIGXFSZ, SIG_IGN);
    // A signal the run was started with ignored (a job started under nohup) stays ignored.
    for (const ending_signal& s : ending_signals)
        if (std::signal(s.number, end_on_signal) == SIG_IGN) std::signal(s.number, SIG_IGN);
}
