// The kept streams: a pipe reads the same bytes for every reader and every alias of it,
// a regular file is read from its path, and a stream without line ends is refused.
#include "foundation/input_bytes.h"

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

TEST(InputBytesTest, PipeReadTwiceGivesTheSameBytes) {
    const std::string bytes = many_lines(300000);  // about 3 MB
    test_pipe p(bytes);
    input_bytes::source first(p.path());
    input_bytes::source second(p.path());
    ASSERT_TRUE(first.is_open() && second.is_open());
    ASSERT_NE(first.kept(), nullptr);
    EXPECT_EQ(first.kept(), second.kept()) << "one copy for every reader";
    EXPECT_TRUE(*first.kept() == bytes)
        << "kept " << first.kept()->size() << " of " << bytes.size() << " bytes";
    EXPECT_TRUE(all_of(second.stream()) == bytes);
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
    ASSERT_NE(by_proc.kept(), nullptr);
    EXPECT_EQ(by_proc.kept(), by_dev_fd.kept());
    EXPECT_EQ(*by_dev_fd.kept(), bytes);
}

TEST(InputBytesTest, ReadersOnManyThreadsShareOneRead) {
    const std::string bytes = many_lines(20000);
    test_pipe p(bytes);
    std::vector<const std::string*> seen(8, nullptr);
    std::vector<std::thread> readers;
    for (const std::string*& kept : seen)
        readers.emplace_back([&kept, path = p.path()] { kept = input_bytes::source(path).kept(); });
    for (std::thread& t : readers) t.join();
    for (const std::string* kept : seen) {
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept, seen.front());
    }
    EXPECT_EQ(*seen.front(), bytes);
}

TEST(InputBytesTest, RegularFileIsReadFromItsPath) {
    const scratch_dir dir;
    const std::string path = dir.write("d.txt", "1 2\n");
    {
        input_bytes::source file(path);
        ASSERT_TRUE(file.is_open());
        EXPECT_EQ(file.kept(), nullptr);
        EXPECT_EQ(all_of(file.stream()), "1 2\n");
    }
    dir.write("d.txt", "3 4 5\n");
    input_bytes::source again(path);
    EXPECT_EQ(all_of(again.stream()), "3 4 5\n") << "a regular file is not held in memory";
    EXPECT_FALSE(input_bytes::source(dir.file("absent.txt")).is_open());
}

// The check reads nothing of a regular file and reads a pipe whole, so that the reader
// after it finds every byte.
TEST(InputBytesTest, OpenErrorLeavesEveryByteToTheReader) {
    const scratch_dir dir;
    EXPECT_EQ(input_bytes::open_error(dir.write("d.txt", "1\n")), 0);
    EXPECT_EQ(input_bytes::open_error(dir.path()), EISDIR);
    EXPECT_EQ(input_bytes::open_error(dir.file("absent.txt")), ENOENT);
    const std::string bytes = many_lines(5000);
    test_pipe p(bytes);
    EXPECT_EQ(input_bytes::open_error(p.path()), 0);
    input_bytes::source reader(p.path());
    ASSERT_NE(reader.kept(), nullptr);
    EXPECT_EQ(*reader.kept(), bytes);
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
        ASSERT_NE(in.kept(), nullptr);
        EXPECT_EQ(*in.kept(), fits);
    }
    pipe_feed::expect_lines_beyond_15_bytes_refused(
        [](const std::string& path) { input_bytes::source(path, 15); });
}

}  // namespace
