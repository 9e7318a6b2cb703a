// One way to open an input file by its path. A regular file is read from its path by every
// reader; a file that gives its bytes only once (a pipe, a named pipe, /dev/stdin, process
// substitution, a character device, a socket) is read whole on its first open and kept, so
// that every later reader of the same file reads the same bytes.
#pragma once

#include <cstddef>
#include <fstream>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace input_bytes {

// Longest line a kept stream may hold by default: 1 GiB, the data files' line limit.
constexpr std::size_t default_max_line_bytes = std::size_t(1) << 30;

// The bytes of one input file, either kept in memory or read from the file itself.
class source {
public:
    // Opens `path`. A stream is read whole on the first open of its file (the same device
    // and inode, whatever the spelling: /dev/stdin, /proc/self/fd/0 and /dev/fd/0 are one
    // file) and its bytes are kept for the life of the process; a line longer than
    // `max_line_bytes`, or bytes beyond memory, end the process with a message and status 1.
    // The bound of the first open holds for the file. A kept stream costs its size in memory
    // until the process ends; the read is one pass. A regular file is opened by its path.
    explicit source(const std::string& path, std::size_t max_line_bytes = default_max_line_bytes);
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    // False when the file does not exist, cannot be opened or could not be read.
    bool is_open() const { return open_; }
    // The kept bytes of a stream; null for a regular file, which `stream` reads.
    const std::string* kept() const { return kept_.get(); }
    // The bytes as an input stream: over the kept bytes, or from the opened file.
    std::istream& stream() { return in_; }

private:
    // Get area over bytes that outlive it; nothing is copied.
    class memory_buffer : public std::streambuf {
    public:
        void view(const std::string& bytes);
    };

    std::shared_ptr<const std::string> kept_;
    memory_buffer memory_;
    std::filebuf file_;
    std::istream in_;
    bool open_ = false;
};

// 0 when `path` can be read as an input file, else the errno that says why not. A regular
// file is opened and closed again without reading anything (a directory gives EISDIR);
// a stream is read whole and kept, as `source` does, so that its reader finds every byte.
int open_error(const std::string& path, std::size_t max_line_bytes = default_max_line_bytes);

// End the process with status 1 after naming the file and the line on standard error: a
// line without a line end within `limit` bytes, or bytes beyond memory. Every reader of
// input files refuses in these words.
[[noreturn]] void refuse_long_line(const std::string& path, std::size_t line_index,
                                   std::size_t limit);
[[noreturn]] void refuse_out_of_memory(const std::string& path, std::size_t line_index);

}  // namespace input_bytes
