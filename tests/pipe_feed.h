// Feeding bytes to a reader through a pipe or a named pipe from a thread, for the tests of
// inputs that are streams rather than regular files, and the rows of streams whose line is
// too long to keep.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <utility>

namespace pipe_feed {

// Writes `bytes` to `fd` and closes it, on the calling thread. SIGPIPE is blocked on that
// thread, so a reader that is gone gives EPIPE here instead of ending the test process;
// the mask is the thread's own and the tool's children do not inherit it.
inline void write_all_and_close(int fd, const std::string& bytes) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

// A named pipe at `path` that a thread opens for writing, once a reader opens it, fills
// with `bytes` and closes: one writer, as a program feeding the pipe would be.
class fifo_feed {
public:
    fifo_feed(std::string path, std::string bytes) : path_(std::move(path)) {
        ok_ = mkfifo(path_.c_str(), 0600) == 0;
        if (!ok_) return;
        writer_ = std::thread([path = path_, text = std::move(bytes)] {
            const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) write_all_and_close(fd, text);
        });
    }
    // A writer still waiting for a reader that never came is let through, then joined.
    ~fifo_feed() {
        if (!ok_) return;
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
        writer_.join();
    }
    fifo_feed(const fifo_feed&) = delete;
    fifo_feed& operator=(const fifo_feed&) = delete;

    bool made() const { return ok_; }

private:
    std::string path_;
    bool ok_ = false;
    std::thread writer_;
};

// A pipe whose write end a thread fills with `bytes` and closes; the read end, named
// /proc/self/fd/N, is open while the object lives and is not inherited by a child tool.
class test_pipe {
public:
    explicit test_pipe(std::string bytes) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2 failed";
        read_end_ = fds[0];
        writer_ = std::thread(write_all_and_close, fds[1], std::move(bytes));
    }
    ~test_pipe() {
        close(read_end_);
        finish_writing();
    }
    test_pipe(const test_pipe&) = delete;
    test_pipe& operator=(const test_pipe&) = delete;

    int fd() const { return read_end_; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(read_end_); }
    // Waits until every byte is in the pipe or taken (before a death test forks).
    void finish_writing() {
        if (writer_.joinable()) writer_.join();
    }

private:
    int read_end_ = -1;
    std::thread writer_;
};

// `text` as a regular expression that matches it alone.
inline std::string literally(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Gives `read` a pipe holding each stream whose line has no line end within 15 bytes (a long
// line between others, bytes without a line end, a byte-order mark and 16 bytes): it must
// end the process with status 1, naming the pipe and the line, and read nothing.
template <class Read>
void expect_lines_beyond_15_bytes_refused(Read read) {
    struct long_case {
        std::string text;
        std::size_t line;
    };
    const long_case cases[] = {
        {"1\n" + std::string(16, '7') + "\n2\n", 2},
        {std::string(40, '\0'), 1},
        {"\xEF\xBB\xBF" + std::string(16, '7'), 1},
    };
    for (const long_case& c : cases) {
        SCOPED_TRACE(c.line);
        test_pipe pipe(c.text);
        pipe.finish_writing();
        EXPECT_EXIT(
            read(pipe.path()), ::testing::ExitedWithCode(1),
            "^" +
                literally(
                    "vantrel: " + pipe.path() + ":" + std::to_string(c.line) +
                    ": no line end within 15 bytes; the file is not read; nothing was run\n") +
                "$");
    }
}

}  // namespace pipe_feed
