// The kept streams: a pipe reads the same bytes for every reader and every alias of it, as
// far as its readers ask, until the run releases it; a regular file is read from its path; a
// stream without line ends is refused; a failed open or read of a run's input refuses it.
#include "foundation/input_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config.h"
#include "tests/pipe_feed.h"
#include "tests/scratch_dir.h"

namespace {

using pipe_feed::test_pipe;

// Lines of `count` digits, more than a pipe buffer and more than one piece of the read.
std::string many_lines(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::to_string(i * 7919 % 100003) + " 1.5\n";
    return text;
}

std::string all_of(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first bytes each reader gets, without reading further.
std::string_view first_bytes(input_bytes::source& in) { return in.next_bytes(); }

TEST(InputBytesTest, PipeReadTwiceGivesTheSameBytes) {
    const std::string bytes = many_lines(300000);  // about 3 MB
    test_pipe p(bytes);
    input_bytes::source first(p.path());
    input_bytes::source second(p.path());
    ASSERT_TRUE(first.is_open() && second.is_open());
    ASSERT_TRUE(first.is_stream());
    EXPECT_EQ(first_bytes(first).data(), first_bytes(second).data()) << "one copy for every reader";
    input_bytes::source third(p.path());
    const std::string whole = all_of(third.stream());
    EXPECT_TRUE(whole == bytes) << "read " << whole.size() << " of " << bytes.size() << " bytes";
    EXPECT_TRUE(all_of(second.stream()) == bytes.substr(first_bytes(first).size()));
}

// /dev/stdin is /proc/self/fd/0, and /dev/fd/N a link to the same; a duplicated descriptor
// is the same pipe under another number.
TEST(InputBytesTest, AliasesOfOnePipeShareOneCopy) {
    const std::string bytes = "1 2 3\n4 5 6\n";
    test_pipe p(bytes);
    const int other = dup(p.fd());
    ASSERT_GE(other, 0);
    input_bytes::source by_proc(p.path());
    input_bytes::source by_dev_fd("/dev/fd/" + std::to_string(other));
    close(other);
    EXPECT_EQ(first_bytes(by_proc).data(), first_bytes(by_dev_fd).data());
    input_bytes::source again("/dev/fd/" + std::to_string(p.fd()));
    EXPECT_EQ(all_of(again.stream()), bytes);
}

TEST(InputBytesTest, ReadersOnManyThreadsShareOneRead) {
    const std::string bytes = many_lines(20000);
    test_pipe p(bytes);
    std::vector<std::string> seen(8);
    std::vector<std::thread> readers;
    for (std::string& read : seen)
        readers.emplace_back([&read, path = p.path()] {
            input_bytes::source in(path);
            read = all_of(in.stream());
        });
    for (std::thread& t : readers) t.join();
    for (const std::string& read : seen) EXPECT_TRUE(read == bytes);
}

// A stream whose writer has not ended gives what it holds: a reader that needs no more
// waits for no more, and a later reader gets the same bytes from the start.
TEST(InputBytesTest, StreamIsReadNoFurtherThanAsked) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    ASSERT_EQ(write(fds[1], "1 2\n", 4), 4);
    input_bytes::source first(path);
    EXPECT_EQ(first.next_bytes(), "1 2\n");
    ASSERT_EQ(write(fds[1], "3\n", 2), 2);
    close(fds[1]);
    input_bytes::source later(path);
    EXPECT_EQ(all_of(later.stream()), "1 2\n3\n");
    EXPECT_EQ(all_of(first.stream()), "3\n");
    close(fds[0]);
}

// Once the run reads a named stream no more, its bytes are not kept: a later reader reads on
// from where the stream stands. A reader open before still has its bytes; a stream that is
// no input of a run (library use) is kept.
TEST(InputBytesTest, ReleasedStreamIsNoLongerKept) {
    test_pipe named("1\n2\n"), unnamed("3\n");
    named.finish_writing();
    input_bytes::name_input(named.path(), {"data file", "-f"});
    input_bytes::source before(named.path());
    EXPECT_EQ(all_of(input_bytes::source(named.path()).stream()), "1\n2\n");
    input_bytes::release(named.path());
    input_bytes::release(unnamed.path());
    EXPECT_EQ(all_of(input_bytes::source(named.path()).stream()), "") << "the pipe is at its end";
    EXPECT_EQ(all_of(before.stream()), "1\n2\n");
    EXPECT_EQ(all_of(input_bytes::source(unnamed.path()).stream()), "3\n");
    EXPECT_EQ(all_of(input_bytes::source(unnamed.path()).stream()), "3\n");
}

TEST(InputBytesTest, RegularFileIsReadFromItsPath) {
    const scratch_dir dir;
    const std::string path = dir.write("d.txt", "1 2\n");
    {
        input_bytes::source file(path);
        ASSERT_TRUE(file.is_open());
        EXPECT_FALSE(file.is_stream());
        EXPECT_EQ(all_of(file.stream()), "1 2\n");
    }
    dir.write("d.txt", "3 4 5\n");
    input_bytes::source again(path);
    EXPECT_EQ(all_of(again.stream()), "3 4 5\n") << "a regular file is not held in memory";
    EXPECT_FALSE(input_bytes::source(dir.file("absent.txt")).is_open());
}

// /proc/self/mem opens as a regular file whose first read fails with EIO. Read by a library
// caller, the failure ends the bytes and is kept in the source.
TEST(InputBytesTest, FailedReadEndsTheBytesOfAnInputNoRunNamed) {
    input_bytes::source in("/proc/self/mem");
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(all_of(in.stream()), "");
    EXPECT_EQ(in.error(), EIO);
    const scratch_dir dir;
    EXPECT_EQ(input_bytes::source(dir.path()).error(), EISDIR);
}

// A named input refuses the run at a failed open or read, naming itself, its option and
// the reason; one that may be absent is read as empty when it is missing.
TEST(InputBytesTest, FailedOpenOrReadOfANamedInputRefusesTheRun) {
    const scratch_dir dir;
    struct failure {
        std::string path;
        input_bytes::input_name name;
        std::string refusal;
    };
    const failure failures[] = {
        {"/proc/self/mem",
         {"data file", "-f"},
         "cannot read data file '/proc/self/mem' (-f): Input/output error"},
        {dir.file("absent"),
         {"names file", "-N"},
         "cannot open names file '" + dir.file("absent") + "' (-N): No such file or directory"},
        {dir.path(),
         {"configuration file", "no -c: the built-in name", true},
         "cannot open configuration file '" + dir.path() +
             "' (no -c: the built-in name): Is a directory"},
    };
    for (const failure& f : failures)
        EXPECT_EXIT(
            {
                input_bytes::name_input(f.path, f.name);
                all_of(input_bytes::source(f.path).stream());
            },
            ::testing::ExitedWithCode(1),
            "^" + pipe_feed::literally("vantrel: " + f.refusal + "; nothing was run\n") + "$");
    const std::string optional = dir.file("optional.cfg");
    input_bytes::name_input(optional, {"configuration file", "no -c: the built-in name", true});
    input_bytes::source absent(optional);
    EXPECT_FALSE(absent.is_open());
    EXPECT_EQ(absent.error(), ENOENT);
}

// Every key of a configuration read from a pipe, each accessor scanning it anew.
TEST(InputBytesTest, ConfigurationFromAPipeGivesEveryKey) {
    test_pipe p("#A\n1\n#B\n2.5\n#C\nword\n");
    const CONFIG config(p.path());
    int a = 0;
    double b = 0;
    std::string c;
    config.set(a, "A");
    config.set(b, "B");
    config.set(c, "C");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2.5);
    EXPECT_EQ(c, "word");
}

// A line may hold the bound, and the first line a byte-order mark besides (the readers do
// not count it); one byte more, or no line end at all, ends the process naming the line.
TEST(InputBytesTest, LineBeyondTheBoundEndsWithStatus1) {
    const std::string bom = "\xEF\xBB\xBF";
    for (const std::string& fits :
         {std::string(15, '7') + "\n", bom + std::string(15, '7'), "1\n" + std::string(15, ' ')}) {
        test_pipe p(fits);
        input_bytes::source in(p.path(), 15);
        EXPECT_EQ(all_of(in.stream()), fits);
    }
    pipe_feed::expect_lines_beyond_15_bytes_refused([](const std::string& path) {
        input_bytes::source in(path, 15);
        all_of(in.stream());
    });
}

}  // namespace
