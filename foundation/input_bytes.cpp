// The kept streams, each read piece by piece as its readers ask, with identity by device and
// inode and its line bound; the named inputs of a run and their refusal; the two ways of
// reading a path.
#include "foundation/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "foundation/config_lexer.h"
#include "foundation/tool_messages.h"

namespace input_bytes {

int named_descriptor(const std::string& path) {
    static const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    static const char* const streams[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int fd = 0; fd < 3; ++fd)
        if (path == streams[fd]) return fd;
    for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), own}) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string number = path.substr(prefix.size());
        if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(number);
    }
    return -1;
}

namespace {

// A pipe, a named pipe, a character device or a socket may not give its bytes again;
// a regular file, a directory and a block device can be opened again at their start.
bool gives_bytes_once(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

// Follows the length of the line being read across the pieces of a stream and refuses a
// line beyond the bound, so that a stream without line ends (/dev/zero) is not read until
// memory runs out. The first line may hold a byte-order mark besides: the readers do not
// count it, and this check must refuse no file that they accept.
class line_watch {
public:
    line_watch(std::string path, std::size_t bound) : path_(std::move(path)), bound_(bound) {}

    void take(const char* p, const char* const end) {
        for (const char* nl; (nl = static_cast<const char*>(std::memchr(p, '\n', end - p)));
             p = nl + 1) {
            check(length_ + static_cast<std::size_t>(nl - p));
            length_ = 0;
            ++index_;
        }
        length_ += static_cast<std::size_t>(end - p);
        check(length_);
    }
    std::size_t line_index() const { return index_; }
    const std::string& path() const { return path_; }

private:
    void check(std::size_t length) const {
        const std::size_t slack = index_ == 0 ? config_lexer::byte_order_mark.size() : 0;
        if (length > slack && length - slack > bound_) refuse_long_line(path_, index_, bound_);
    }
    std::string path_;
    std::size_t bound_;
    std::size_t length_ = 0;  // of the line being read, so far
    std::size_t index_ = 0;   // of the line being read
};

// Bytes of one piece of a kept stream. A piece is filled in place and never moves, so the
// bytes a reader was given stay where they are while the stream reads on.
constexpr std::size_t piece_bytes = std::size_t(1) << 16;

// Reads into `to` once, over interruptions: from where `fd` stands, or at `*at` (which then
// stands after the bytes read) for a descriptor shared with another owner, whose position is
// not this reader's to move. The count, or -1 with errno set.
ssize_t read_once(int fd, char* to, std::size_t size, off_t* at = nullptr) {
    for (;;) {
        const ssize_t n = at ? ::pread(fd, to, size, *at) : ::read(fd, to, size);
        if (n > 0 && at) *at += n;
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Opens `path` for reading: a path naming one of the process's descriptors gives a copy of
// that descriptor, never a new open, since a socket cannot be opened by its name and a
// descriptor the shell gave may not be open to this user by name; any other is opened.
// -1 with errno set.
int open_for_reading(const std::string& path) {
    const int given = named_descriptor(path);
    if (given < 0) return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return ::fcntl(given, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

}  // namespace

// One stream: its descriptor while it may give more, and every byte it gave, in pieces.
// One lock guards it; a reader that needs bytes beyond the kept ones reads them under it,
// so the stream is read once, in order, however many readers share it.
class kept_stream {
public:
    kept_stream(const std::string& path, std::size_t max_line_bytes)
        : lines_(path, max_line_bytes) {}
    ~kept_stream() {
        if (fd_ >= 0) ::close(fd_);
    }
    kept_stream(const kept_stream&) = delete;
    kept_stream& operator=(const kept_stream&) = delete;

    // Opens the stream for its first reader; 0, or the errno of the failed open (which the
    // next reader tries again: nothing was read).
    int open(const std::string& path) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (opened_) return 0;
        fd_ = open_for_reading(path);
        if (fd_ < 0) return errno;
        opened_ = true;
        return 0;
    }

    // The bytes kept at (`piece`, `offset`), at most `at_most`, reading more from the stream
    // when none are kept there; `piece` and `offset` then stand after them. Empty at the end
    // of the stream, or with `error` set when its read failed.
    std::string_view bytes_at(std::size_t& piece, std::size_t& offset, std::size_t at_most,
                              int& error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (;;) {
            if (piece < pieces_.size() && offset == piece_bytes) ++piece, offset = 0;
            if (piece < pieces_.size() && offset < pieces_[piece].filled) {
                const piece_of_bytes& p = pieces_[piece];
                const std::size_t n = std::min(at_most, p.filled - offset);
                const std::string_view bytes(p.bytes.get() + offset, n);
                offset += n;
                return bytes;
            }
            if (error_ != 0) {
                error = error_;
                return {};
            }
            if (fd_ < 0) return {};
            read_more();
        }
    }

    std::size_t names = 0;  // named inputs of the run that are this stream; the registry's

private:
    struct piece_of_bytes {
        std::unique_ptr<char[]> bytes;
        std::size_t filled = 0;
    };

    // One read of the stream into the last piece, or a new one when it is full: no more than
    // the stream has at hand, so that a reader waits for no byte it does not need.
    void read_more() {
        if (pieces_.empty() || pieces_.back().filled == piece_bytes) {
            try {
                pieces_.push_back({std::unique_ptr<char[]>(new char[piece_bytes]), 0});
            } catch (const std::bad_alloc&) {
                refuse_out_of_memory(lines_.path(), lines_.line_index());
            }
        }
        piece_of_bytes& last = pieces_.back();
        char* const to = last.bytes.get() + last.filled;
        const ssize_t n = read_once(fd_, to, piece_bytes - last.filled);
        if (n > 0) {
            lines_.take(to, to + n);
            last.filled += static_cast<std::size_t>(n);
            return;
        }
        if (n < 0) error_ = errno;
        ::close(fd_);
        fd_ = -1;
    }

    std::mutex mutex_;
    bool opened_ = false;
    int fd_ = -1;    // open while the stream may give more
    int error_ = 0;  // errno of the failed read that ended the stream
    std::vector<piece_of_bytes> pieces_;
    line_watch lines_;
};

namespace {

// The kept streams by (device, inode), and the named inputs of the run by path. The lock
// guards the maps only, so that a stream being read (a named pipe may wait for its writer)
// holds up no reader of another file.
class registry {
public:
    std::shared_ptr<kept_stream> find_or_add(const struct stat& st, const std::string& path,
                                             std::size_t max_line_bytes) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<kept_stream>& entry = streams_[{st.st_dev, st.st_ino}];
        if (!entry) entry = std::make_shared<kept_stream>(path, max_line_bytes);
        return entry;
    }

    void name(const std::string& path, input_name name) {
        struct stat st;
        const bool stream = ::stat(path.c_str(), &st) == 0 && gives_bytes_once(st.st_mode);
        const std::shared_ptr<kept_stream> entry =
            stream ? find_or_add(st, path, default_max_line_bytes) : nullptr;
        const std::lock_guard<std::mutex> lock(mutex_);
        names_.emplace(path, std::move(name));
        if (entry) ++entry->names;
    }

    // Forgets the stream of `path` once no named input is that stream any more; its readers
    // keep their bytes until they end.
    void release(const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !gives_bytes_once(st.st_mode)) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = streams_.find({st.st_dev, st.st_ino});
        if (found == streams_.end() || found->second->names == 0) return;
        if (--found->second->names == 0) streams_.erase(found);
    }

    // The name of `path`, when it is an input of the run.
    const input_name* name_of(const std::string& path) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = names_.find(path);
        return found == names_.end() ? nullptr : &found->second;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<kept_stream>> streams_;
    std::map<std::string, input_name> names_;  // entries are never removed
};

registry& inputs() {
    static registry instance;
    return instance;
}

// An open descriptor of the regular file (or block device) at `path`, or -1 with `error`
// set; a directory opens but cannot be read, and fails with EISDIR.
int open_regular(const std::string& path, int& error) {
    const int fd = open_for_reading(path);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) return fd;
    error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return -1;
}

}  // namespace

void name_input(const std::string& path, input_name name) { inputs().name(path, std::move(name)); }

void release(const std::string& path) { inputs().release(path); }

source::source(const std::string& path, std::size_t max_line_bytes)
    : path_(path), view_(*this), in_(&view_) {
    struct stat st;
    int error = ::stat(path.c_str(), &st) == 0 ? 0 : errno;
    if (error != 0) {
        fail(error, true);
        return;
    }
    if (gives_bytes_once(st.st_mode)) {
        stream_ = inputs().find_or_add(st, path, max_line_bytes);
        error = stream_->open(path);
        if (error != 0) stream_.reset();
    } else {
        fd_ = open_regular(path, error);
        // A copy of a descriptor shares its position with the shell's: it is read by offset
        // from the start, as a file opened again by its name would be.
        if (named_descriptor(path) >= 0) position_ = 0;
    }
    if (error != 0) {
        fail(error, true);
        return;
    }
    open_ = true;
}

source::~source() {
    if (fd_ >= 0) ::close(fd_);
}

std::string_view source::next_bytes(std::size_t at_most) {
    if (!open_ || error_ != 0) return {};
    at_most = std::max<std::size_t>(at_most, 1);
    int error = 0;
    if (stream_) {
        const std::string_view bytes = stream_->bytes_at(piece_, offset_, at_most, error);
        if (error != 0) fail(error, false);
        return bytes;
    }
    if (buffer_.size() < at_most) buffer_.resize(at_most);
    const ssize_t n =
        read_once(fd_, buffer_.data(), at_most, position_ >= 0 ? &position_ : nullptr);
    if (n < 0) fail(errno, false);
    return n > 0 ? std::string_view(buffer_.data(), static_cast<std::size_t>(n))
                 : std::string_view();
}

source::view_buffer::int_type source::view_buffer::underflow() {
    const std::string_view bytes = owner_.next_bytes();
    if (bytes.empty()) return traits_type::eof();
    // The get area is only read: the buffer neither writes nor puts back other characters.
    char* const begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
    return traits_type::to_int_type(*begin);
}

void source::fail(int error, bool at_open) {
    error_ = error;
    const input_name* name = inputs().name_of(path_);
    if (!name || (at_open && error == ENOENT && name->may_be_absent)) return;
    tool_messages::refusal(std::string(at_open ? "cannot open " : "cannot read ") + name->noun +
                           " " + tool_messages::quoted(path_) + " (" + name->option +
                           "): " + std::strerror(error));
    std::exit(1);
}

void refuse_long_line(const std::string& path, std::size_t line_index, std::size_t limit) {
    tool_messages::refusal(path + ":" + std::to_string(line_index + 1) + ": no line end within " +
                           std::to_string(limit) + " bytes; the file is not read");
    std::exit(1);
}

void refuse_out_of_memory(const std::string& path, std::size_t line_index) {
    tool_messages::refusal(
        path + ":" + std::to_string(line_index + 1) +
        ": not enough memory to hold the data read so far; the file is not read");
    std::exit(1);
}

}  // namespace input_bytes
