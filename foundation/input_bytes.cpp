// The registry of kept streams: identity by device and inode, the one whole read of each
// stream with its line bound, and the two ways of opening a path.
#include "foundation/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/scc_util.h"

namespace input_bytes {
namespace {

// A pipe, a named pipe, a character device or a socket may not give its bytes again;
// a regular file, a directory and a block device can be opened again at their start.
bool gives_bytes_once(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISSOCK(mode); }

// One stream of the registry: read once, under its own lock, by its first reader.
struct kept_stream {
    std::mutex reading;
    bool read = false;
    int error = 0;                             // errno of a failed open or read
    std::shared_ptr<const std::string> bytes;  // null after a failure
};

// Streams by (device, inode). The lock guards the map only, so that a stream being read
// (a named pipe may wait for its writer) holds up no reader of another file.
class registry {
public:
    std::shared_ptr<kept_stream> find_or_add(dev_t device, ino_t inode) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<kept_stream>& entry = streams_[{device, inode}];
        if (!entry) entry = std::make_shared<kept_stream>();
        return entry;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<kept_stream>> streams_;
};

registry& streams() {
    static registry instance;
    return instance;
}

// Follows the length of the line being read across the pieces of a stream and refuses a
// line beyond the bound, so that a stream without line ends (/dev/zero) is not read until
// memory runs out. The first line may hold a byte-order mark besides: the readers do not
// count it, and this check must refuse no file that they accept.
class line_watch {
public:
    line_watch(const std::string& path, std::size_t bound) : path_(path), bound_(bound) {}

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

private:
    void check(std::size_t length) const {
        const std::size_t slack = index_ == 0 ? SCC_UTIL__::byte_order_mark.size() : 0;
        if (length > slack && length - slack > bound_) refuse_long_line(path_, index_, bound_);
    }
    const std::string& path_;
    std::size_t bound_;
    std::size_t length_ = 0;  // of the line being read, so far
    std::size_t index_ = 0;   // of the line being read
};

// Bytes read at a time; the pieces are joined once the stream ends.
constexpr std::size_t piece_bytes = std::size_t(1) << 20;

// Fills `piece` from `fd` up to its size or the end of the stream; returns the bytes read,
// and sets `error` on a failed read.
std::size_t fill(int fd, std::string& piece, int& error) {
    std::size_t filled = 0;
    while (filled < piece.size()) {
        const ssize_t n = ::read(fd, piece.data() + filled, piece.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    return filled;
}

// The whole stream, read in pieces and joined into one string of its exact size. The join
// reserves the whole before it copies, so the address space briefly holds the stream twice;
// each piece is released once copied, so the memory in use stays near the stream's size.
std::string read_whole(int fd, const std::string& path, std::size_t max_line_bytes, int& error) {
    line_watch lines(path, max_line_bytes);
    try {
        std::vector<std::string> pieces;
        std::size_t total = 0;
        for (bool more = true; more && error == 0;) {
            std::string& piece = pieces.emplace_back(piece_bytes, '\0');
            piece.resize(fill(fd, piece, error));
            lines.take(piece.data(), piece.data() + piece.size());
            total += piece.size();
            more = piece.size() == piece_bytes;
        }
        std::string whole;
        whole.reserve(total);
        for (std::string& piece : pieces) {
            whole += piece;
            std::string().swap(piece);
        }
        return whole;
    } catch (const std::bad_alloc&) {
        refuse_out_of_memory(path, lines.line_index());
    }
}

// Opens and reads the stream of `path` whole into `entry`.
void read_stream(const std::string& path, std::size_t max_line_bytes, kept_stream& entry) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        entry.error = errno;
        return;
    }
    std::string bytes = read_whole(fd, path, max_line_bytes, entry.error);
    ::close(fd);
    if (entry.error == 0) entry.bytes = std::make_shared<const std::string>(std::move(bytes));
}

// What a path gives: the kept bytes of a stream, or neither bytes nor error for a file that
// is read from its path.
struct lookup {
    std::shared_ptr<const std::string> bytes;
    int error = 0;
};

// The kept bytes of the stream `st` describes, read now when no reader has read them.
lookup kept_bytes(const std::string& path, const struct stat& st, std::size_t max_line_bytes) {
    const std::shared_ptr<kept_stream> entry = streams().find_or_add(st.st_dev, st.st_ino);
    const std::lock_guard<std::mutex> lock(entry->reading);
    if (!entry->read) {
        read_stream(path, max_line_bytes, *entry);
        entry->read = true;
    }
    return {entry->bytes, entry->error};
}

lookup look_up(const std::string& path, std::size_t max_line_bytes) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {nullptr, errno};
    if (!gives_bytes_once(st.st_mode)) return {};
    return kept_bytes(path, st, max_line_bytes);
}

// 0 when the file at `path` opens; EISDIR for a directory, which opens but cannot be read.
int regular_open_error(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    ::close(fd);
    return error;
}

}  // namespace

void source::memory_buffer::view(const std::string& bytes) {
    // The get area is only read: the buffer neither writes nor puts back other characters.
    char* const begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
}

source::source(const std::string& path, std::size_t max_line_bytes) : in_(nullptr) {
    const lookup found = look_up(path, max_line_bytes);
    kept_ = found.bytes;
    if (kept_) {
        memory_.view(*kept_);
        in_.rdbuf(&memory_);
        open_ = true;
    } else if (found.error == 0 && file_.open(path, std::ios::in | std::ios::binary)) {
        in_.rdbuf(&file_);
        open_ = true;
    }
}

int open_error(const std::string& path, std::size_t max_line_bytes) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (gives_bytes_once(st.st_mode)) return kept_bytes(path, st, max_line_bytes).error;
    return regular_open_error(path);
}

void refuse_long_line(const std::string& path, std::size_t line_index, std::size_t limit) {
    std::cerr << "vantrel: " << path << ":" << line_index + 1 << ": no line end within " << limit
              << " bytes; the file is not read" << std::endl;
    std::exit(1);
}

void refuse_out_of_memory(const std::string& path, std::size_t line_index) {
    std::cerr << "vantrel: " << path << ":" << line_index + 1
              << ": not enough memory to hold the data read so far; the file is not read"
              << std::endl;
    std::exit(1);
}

}  // namespace input_bytes
