// One output file and the one chain every output takes: a temporary beside it, made as the
// run's own and locked, renamed over it once complete; where the rename fails, the complete
// bytes go in place, room reserved first; where that fails too, the temporary stays and is
// named. A file that is no regular file (a device, a pipe, a descriptor the shell gave) is
// written as it stands.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

// The temporary of the output at `path`: ".NAME.vantrel-part" beside it, so that the rename
// stays within one file system (a NAME too long for that: its start and a hash).
std::string temporary_path(const std::string& path);

// The file an output at `path` writes: `path` with its symbolic links followed to the file
// the last one names (a dangling link names the file writing through it would create).
std::string replaced_file(const std::string& path);

// The temporary an output at `path` is written under; "" for one that is no regular file.
std::string output_temporary(const std::string& path);

// The error an output that another running run is writing is opened with: its temporary's
// lock is taken.
constexpr int kWrittenByAnotherRun = EWOULDBLOCK;

// The system's reason for `error` (strerror), or "it is being written by another run".
std::string output_fault(int error);

// One output, opened once.
class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() { discard(); }

    // Prepares the output at `path`, named `label`: its temporary made and locked
    // (kWrittenByAnotherRun when a running run holds it), or, where none can be made but the
    // file can be written, the output goes in place (`in_place_reason`). 0 or the error
    // (`blamed` names what is at fault).
    int open(const std::string& path, const std::string& label);

    // Hands a stream on the file to `write`; the first failed write is kept for `commit`.
    template <class Writer>
    void write(Writer write_to) {
        if (error_ != 0 || !writable()) return;
        fd_buffer buffer(fd_, error_);
        std::ostream out(&buffer);
        write_to(out);
        out.flush();
    }

    // Puts the complete bytes in place along the chain, naming on standard error where they
    // went when it was not the rename. Returns 0 or the first error.
    int commit();
    // Removes the temporary, if any, leaving the earlier file as it was.
    void discard();

    // Starts the program that writes the output through `start(pid, path, fd)`: it writes
    // `path`, which is "/dev/fd/3" when the output goes in place, `fd` then to be its
    // descriptor 3 (else -1). 0 or the error of the start; `writer_finished` once it is gone.
    template <class Start>
    int start_writer(Start start) {
        if (in_place() && !writable()) return error_;
        pid_t pid = 0;
        const int error = start(pid, written_path(), in_place() ? fd_ : -1);
        if (error != 0) return error;
        by_program_ = true;
        set_writer(pid);
        return 0;
    }
    void writer_finished() { set_writer(0); }

    // Why the output goes in place at the end instead of whole; "" when it is whole.
    const std::string& in_place_reason() const { return in_place_reason_; }
    // After a failed `open`: "its temporary '…'" or "its directory '…'" when that is at
    // fault; "" when the output itself is.
    const std::string& blamed() const { return blamed_; }

private:
    // A stream buffer over a file descriptor that keeps the first error of a write; its
    // buffer is on the heap, so that a small stack takes it.
    class fd_buffer : public std::streambuf {
    public:
        fd_buffer(int fd, int& error);
        ~fd_buffer() override { drain(); }

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        bool drain();
        int fd_;
        int& error_;
        std::unique_ptr<char[]> data_;
    };

    // whole: under the temporary; in_place: held apart (in the temporary, its name removed,
    // or in memory where none could be made), copied in at the end; direct: a device, a pipe
    // or a descriptor, written as it stands.
    enum class mode { whole, in_place, direct };

    bool in_place() const { return mode_ == mode::in_place; }
    std::string written_path() const;
    int open_temporary();
    int temporary_taken();
    int go_in_place(const std::string& reason);
    bool writable();
    int copy_in_place();
    void set_writer(pid_t pid);
    void close_descriptors();

    std::string label_, target_, name_, directory_, blamed_, in_place_reason_;
    struct stat planned_ {};  // the file written over, as the check found it
    bool exists_ = false;     // whether there was one
    mode mode_ = mode::whole;
    int fd_ = -1;              // what is written: the temporary, the bytes held in memory, the file
    int dir_fd_ = -1;          // the directory of the temporary, as it was when it was made
    int error_ = 0;            // the first error met
    int entry_ = -1;           // among the outputs in progress
    bool by_program_ = false;  // written by a program, not through `write`
};

// Writes a record's file at `path`, named `label`, through `write`. Returns 0 or the first
// error.
template <class Writer>
int write_whole_file(const std::string& path, const std::string& label, Writer write) {
    output_file file;
    const int error = file.open(path, label);
    if (error != 0) return error;
    file.write(write);
    return file.commit();
}
