// One output file written whole under a temporary beside it, renamed into place once its
// last byte is written, or in place at the end where the temporary cannot replace it, as a
// plain write would; a descriptor the shell gave is written as it stands, a device directly.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

#include "driver/unfinished_outputs.h"

// The temporary of a run's own output at `path`: ".NAME.vantrel-part" beside it, so that the
// rename stays within one file system (a NAME too long for it: its start and a hash).
std::string temporary_path(const std::string& path);

// The file an output at `path` replaces: `path` with its symbolic links followed to the file
// the last one names now (a dangling link names the file writing through it would create).
std::string replaced_file(const std::string& path);

// The temporary an output at `path` would be written under: beside the file its links name
// now; "" for one written in place or that cannot be written.
std::string output_temporary(const std::string& path);

// The temporary of a record's file: ".NAME~PID.vantrel-part", this run's own, as it is not
// locked against another run.
std::string record_temporary_path(const std::string& path);

// Whether `path` names a file of the temporary form (its name ".….vantrel-part"): such a
// name is kept for the temporaries, and is never an output of its own.
bool is_temporary_name(const std::string& path);

// The error an output that another running run is writing is opened with: its temporary's
// lock is taken.
constexpr int kWrittenByAnotherRun = EWOULDBLOCK;

// The system's reason for `error` (strerror), or "it is being written by another run".
std::string output_fault(int error);

class output_file {
public:
    // A run's own output (the log, the gamma file, the JSON model file) holds a lock on its
    // temporary from the check before the loop to its rename, so that a second run onto it
    // is refused; the files of the records are written without one.
    enum class lock { held, none };

    output_file() = default;
    output_file(output_file&& other) noexcept;
    output_file& operator=(output_file&& other) noexcept;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() { discard(); }

    // Prepares the output at `path`, named `label`, doing what the writer will: a regular file
    // gets its temporary, made (lock::held: locked, kWrittenByAnotherRun when a running run
    // holds it) and tried for replacing the file, or goes in place (`in_place_reason`); 0 or
    // the error (`blamed` names what is at fault).
    int open(const std::string& path, const std::string& label, lock locking = lock::held);

    // Hands a stream on the file to `write`; the first failed write is kept for `commit`.
    template <class Writer>
    void write(Writer write_to) {
        if (error_ != 0 || !writable()) return;
        fd_buffer buffer(fd_, error_);
        std::ostream out(&buffer);
        write_to(out);
        out.flush();
    }

    // Renames the temporary into place once every byte is written and closed without error;
    // where that is refused, writes the bytes in place or keeps them under a name of their
    // own (named on standard error). Returns 0 or the first error.
    int commit();
    // Removes the temporary, if any, leaving the earlier file as it was.
    void discard();

    // The path a program writing the output is given: its temporary, or the output itself.
    const std::string& written_path() const {
        return temporary_.empty() || in_place() ? target_ : temporary_;
    }
    // Starts the program that writes `written_path` through `start` (0 or an error; sets the
    // pid), known to an end of the run from its start on; `writer_finished` once it is gone.
    template <class Start>
    int start_writer(Start start) {
        const auto held = unfinished::hold();
        pid_t pid = 0;
        const int error = start(pid);
        if (error != 0) return error;
        by_program_ = true;
        unfinished::set_writer(entry_, pid);
        // Written over in place from here on: a partial file goes with an end of the run.
        if (in_place()) unfinished::set_path(entry_, target_);
        return 0;
    }
    void writer_finished();

    // Why the output is written in place at the end instead of whole; "" when it is whole.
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

    // fresh: a record's file made by the run, removed unless written whole.
    enum class mode { whole, fresh, in_place, descriptor, device };

    bool in_place() const { return mode_ == mode::in_place; }
    // The temporary as its directory's descriptor (`at`) or the working directory finds it.
    int at() const { return dir_fd_ >= 0 ? dir_fd_ : AT_FDCWD; }
    std::string temporary_name() const;
    // Falls back on writing in place at the end, for `reason`; the caller holds the list.
    int in_place(const std::string& reason);
    int open_regular(const std::string& label, lock locking);
    bool open_fresh(const std::string& label);
    bool writable();
    int keep_whole(bool moved, const std::string& why);
    int copy_in_place(int source);
    std::string keep_copy(int source, bool moved);
    bool renamed_into_place();
    void forget_temporary();
    void close_descriptors();

    std::string label_, target_, temporary_, directory_, blamed_, in_place_reason_;
    std::optional<struct stat> planned_;  // the file replaced, as the check found it
    mode mode_ = mode::whole;
    int fd_ = -1;              // the descriptor written
    int temp_fd_ = -1;         // the temporary, read back for a write in place; holds its lock
    int dir_fd_ = -1;          // the directory of the temporary, as it was when it was made
    int error_ = 0;            // the first error met
    int entry_ = -1;           // among the files in progress
    bool by_program_ = false;  // written by a program, not through `write`
};

// Writes a record's file at `path`, named `label`, whole through `write`, without a lock.
// Returns 0 or the first error.
template <class Writer>
int write_whole_file(const std::string& path, const std::string& label, Writer write) {
    output_file file;
    const int error = file.open(path, label, output_file::lock::none);
    if (error != 0) return error;
    file.write(write);
    return file.commit();
}
