// One output file written whole or not at all: a regular file is written under a locked
// temporary beside it and renamed into place once its last byte is written, so a failed or
// killed run leaves the earlier file as it was; a device, a pipe or standard output is
// written directly. Temporaries still open are removed when a signal or a fatal failure
// ends the run.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <ostream>
#include <streambuf>
#include <string>

// The name a regular output at `path` is written under until it is whole: ".NAME.vantrel-part"
// in the same directory, so that the rename stays within one file system; a NAME too long
// for that keeps its start and a hash of the whole name instead.
std::string temporary_path(const std::string& path);

// The file an output at `path` replaces: `path` with its symbolic links followed to the file
// the last one names now (a dangling link names the file writing through it would create).
std::string replaced_file(const std::string& path);

// The temporary an output at `path` would be written under: beside the file its links name
// now; "" for one written in place or that cannot be written.
std::string output_temporary(const std::string& path);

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
    output_file() = default;
    output_file(output_file&& other) noexcept;
    output_file& operator=(output_file&& other) noexcept;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file() { discard(); }

    // Prepares the output at `path`, named `label` in the message of a signal that ends the
    // run ("the log file 's.log' (-l or LOGFILE)"). A path through symbolic links stands for
    // the file the last link names now. A regular or missing file gets its temporary, opened
    // and locked: a temporary left by a run that ended is taken over, one locked by a
    // running run gives kWrittenByAnotherRun. A device or a pipe is only checked to be
    // writable here (a pipe's reader would take an open and close for the end of its data)
    // and opened when written. Returns 0 or the error.
    int open(const std::string& path, const std::string& label);

    // Hands a stream on the file to `write`; the first failed write is kept for `commit`.
    template <class Writer>
    void write(Writer write_to) {
        if (error_ != 0 || !opened()) return;
        fd_buffer buffer(fd_, error_);
        std::ostream out(&buffer);
        write_to(out);
        out.flush();
    }

    // Ends the file: for a temporary, renames it into place once every byte is written and
    // the file is closed without error; removes it otherwise. Returns 0 or the first error.
    int commit();
    // Removes the temporary, if any, leaving the earlier file as it was.
    void discard();
    // The program `writer` writes the temporary (0: no longer): a signal that ends the run
    // ends it too before removing the temporary.
    void written_by(pid_t writer);

    // The path the output is renamed to or written at.
    const std::string& target() const { return target_; }
    // The temporary's path, or "" for an output written directly.
    const std::string& temporary() const { return temporary_; }
    // After a failed `open`: the temporary it could not make ("" when the fault was the
    // output's own), so that a message names the file at fault.
    const std::string& failed_temporary() const { return failed_temporary_; }

private:
    // A stream buffer over a file descriptor that keeps the first error of a write.
    class fd_buffer : public std::streambuf {
    public:
        fd_buffer(int fd, int& error) : fd_(fd), error_(error) {
            setp(data_, data_ + sizeof data_);
        }
        ~fd_buffer() override { sync(); }

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        bool drain();
        int fd_;
        int& error_;
        char data_[1 << 16];
    };

    bool opened();
    void close_descriptors();

    std::string target_, temporary_, failed_temporary_;
    int fd_ = -1;          // the descriptor written
    int lock_fd_ = -1;     // a second open of the temporary that holds its lock until the rename
    int error_ = 0;        // the first error met
    int slot_ = -1;        // the temporary's entry among those removed on a signal
    bool direct_ = false;  // a device, pipe or standard output: written in place
};

// Writes the output at `path`, named `label`, whole through `write`: opened, written and
// committed as `output_file` does. Returns 0 or the first error.
template <class Writer>
int write_whole_file(const std::string& path, const std::string& label, Writer write) {
    output_file file;
    const int error = file.open(path, label);
    if (error != 0) return error;
    file.write(write);
    return file.commit();
}

// Removes every temporary still open and names each output lost on standard error as "ended
// by SIGTERM: the log file 's.log' (-l or LOGFILE) was not written", then ends the process
// with status 1. Only calls that are safe in a signal handler are made.
[[noreturn]] void end_on_signal(int signal);
// Removes every temporary still open, safe in a signal handler and before _Exit.
void remove_temporaries();
// Ends the run on SIGTERM, SIGINT, SIGHUP and the other signals that would end it (SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, and SIGXCPU of a CPU time limit) through
// end_on_signal, and ignores SIGXFSZ, so that a write beyond the file-size limit fails with
// EFBIG instead of killing the run. An exit while outputs are open (from inside a library)
// removes their temporaries and names the outputs too.
void install_output_signals();
