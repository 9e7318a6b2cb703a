// One way to open an input file by its path, and the inputs of a run, whose failed open or
// read refuses the run. A regular file is read from its path by every reader; a file that
// gives its bytes only once (a pipe, a named pipe, /dev/stdin, process substitution, a
// character device, a socket) is read as far as its readers ask, and what it gave is kept,
// so that every later reader of the same file reads the same bytes. A path naming one of the
// process's own descriptors (/dev/stdin, /dev/fd/N, /proc/self/fd/N) is read through a copy
// of that descriptor, never opened again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace input_bytes {

// The descriptor `path` names, when it is one of the system's names of this process's own
// descriptors ("/dev/stdin", "/dev/fd/3", "/proc/self/fd/0"); -1 for any other path.
int named_descriptor(const std::string& path);

// Longest line a kept stream may hold by default: 1 GiB, the data files' line limit.
constexpr std::size_t default_max_line_bytes = std::size_t(1) << 30;
// Most bytes `source::next_bytes` gives at a time by default.
constexpr std::size_t default_chunk_bytes = std::size_t(1) << 16;

// How a run names one of its input files when it refuses it.
struct input_name {
    std::string noun;            // "data file", "names file", …
    std::string option;          // where the path comes from: "-f", "DOT_CFG_X in g.cfg", …
    bool may_be_absent = false;  // a missing file reads as empty (an optional built-in name)
};

// Makes `path` an input of the run. From then on a failed open or read of it, by any
// reader, ends the process with status 1 after "cannot open (or read) NOUN 'PATH' (OPTION):
// REASON; nothing was run"; a stream's kept bytes stay for its later readers until
// `release`. The first name of a path holds. A path that is not named (library use) reads
// as ending where its open or read failed, and `source::error` says why.
void name_input(const std::string& path, input_name name);

// The run reads `path` no more: the kept bytes of its stream are released once its last
// reader ends, unless another named input is the same stream. A later reader of the path
// reads the stream on from where it then stands.
void release(const std::string& path);

class kept_stream;

// The bytes of one input file, read from the file itself or from what its stream kept.
class source {
public:
    // Opens `path`; reads nothing yet. A stream is opened once for every reader of its file
    // (the same device and inode, whatever the spelling: /dev/stdin, /proc/self/fd/0 and
    // /dev/fd/0 are one file), and each reader reads its bytes from the start: first those
    // kept, then, as far as it asks, more from the stream, which are kept in turn until the
    // process ends or the run releases them. A line of a stream longer than `max_line_bytes`,
    // or bytes beyond memory, end the process with a message and status 1; the bound of the
    // first open holds for the file. A directory fails to open with EISDIR.
    explicit source(const std::string& path, std::size_t max_line_bytes = default_max_line_bytes);
    ~source();
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    // False when the file does not exist or cannot be opened.
    bool is_open() const { return open_; }
    // The errno of the failed open or of a failed read so far; 0 when none failed. A read
    // that failed is the end of what the reader gets.
    int error() const { return error_; }
    // True for a file that gives its bytes once, read through what its stream keeps.
    bool is_stream() const { return stream_ != nullptr; }

    // The next bytes of the file, in order, at most `at_most` of them (1 or more); empty at
    // its end or at a failed read. They stay valid until the next call.
    std::string_view next_bytes(std::size_t at_most = default_chunk_bytes);
    // The bytes as an input stream, which reads through `next_bytes`; use one or the other.
    std::istream& stream() { return in_; }

private:
    // Get area over the bytes `next_bytes` gives; nothing is copied.
    class view_buffer : public std::streambuf {
    public:
        explicit view_buffer(source& owner) : owner_(owner) {}

    protected:
        int_type underflow() override;

    private:
        source& owner_;
    };

    // Records a failed open or read and refuses it when the path is a named input.
    void fail(int error, bool at_open);

    std::string path_;
    std::shared_ptr<kept_stream> stream_;  // null for a file read from its path
    std::size_t piece_ = 0, offset_ = 0;   // where this reader stands in the kept bytes
    int fd_ = -1;                          // a file read from its path
    off_t position_ = -1;       // where the next read of a shared descriptor starts (-1: not one)
    std::vector<char> buffer_;  // its bytes last read
    bool open_ = false;
    int error_ = 0;
    view_buffer view_;
    std::istream in_;
};

// End the process with status 1 after naming the file and the line on standard error: a
// line without a line end within `limit` bytes, or bytes beyond memory. Every reader of
// input files refuses in these words.
[[noreturn]] void refuse_long_line(const std::string& path, std::size_t line_index,
                                   std::size_t limit);
[[noreturn]] void refuse_out_of_memory(const std::string& path, std::size_t line_index);

}  // namespace input_bytes
