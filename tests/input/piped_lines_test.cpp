// The line reading of data files over a stream kept in memory: a pipe gives the lines, the
// line numbers and the refusals that a regular file with the same bytes gives.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input/data_reader.h"
#include "tests/pipe_feed.h"
#include "tests/scratch_dir.h"

namespace {

using pipe_feed::test_pipe;
using lines = std::vector<std::pair<std::size_t, std::string>>;

const std::string bom = "\xEF\xBB\xBF";

// The first `wanted` lines `for_each_line` hands on, with their indices.
lines lines_of(const std::string& path, std::size_t wanted = data_file::no_limit) {
    lines got;
    data_file::for_each_line(path, [&](data_file::line_scanner& fields) {
        got.emplace_back(fields.line_index(), std::string(fields.rest()));
        return got.size() < wanted;
    });
    return got;
}

// Line ends, a last line without one, blank lines, carriage returns, a byte-order mark and
// bytes that only begin like one; small chunks make the regular file's lines straddle them.
TEST(PipedLinesTest, PipeGivesTheLinesOfARegularFile) {
    const std::string texts[] = {
        "",
        "a",
        "a\n",
        "a\n\n",
        "\n\nb c\n",
        "1\r\n2\r\n",
        bom,
        bom + "x 1\n2",
        "\xEF\xBB",
        "\xEF\xBBx\n",
        "12345 678\n9 10 11\n\n12",
    };
    const scratch_dir dir;
    int count = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const data_file::scoped_read_limits small({3, 64});
        const std::string file = dir.write("f" + std::to_string(count++), text);
        for (const std::size_t wanted : {std::size_t(1), data_file::no_limit}) {
            test_pipe pipe(text);
            EXPECT_EQ(lines_of(pipe.path(), wanted), lines_of(file, wanted));
        }
    }
}

// The limit counts a line without the byte-order mark, for a pipe as for a regular file.
TEST(PipedLinesTest, LineBeyondTheLimitIsRefusedAsInARegularFile) {
    const data_file::scoped_read_limits small({4, 15});
    {
        test_pipe pipe(bom + std::string(15, '7'));
        EXPECT_EQ(lines_of(pipe.path()), (lines{{0, std::string(15, '7')}}));
    }
    pipe_feed::expect_lines_beyond_15_bytes_refused(
        [](const std::string& path) { lines_of(path); });
}

}  // namespace
