// Tests of the further data-file constructors (word conversion, one boundary vector,
// unsigned values, the data-length limit, orientations) and of the socket-mode reader.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "input/data_reader.h"
#include "loopback.h"
#include "tests/scratch_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using series = std::vector<std::vector<std::uint32_t>>;

// Flattens the reader's `data` into one list of raw values per variable, so expectations are plain
// integers.
series values(const data_reader& r) {
    series out;
    for (const auto& variable : r.data) {
        out.emplace_back();
        for (const symbol s : variable) out.back().push_back(s.value);
    }
    return out;
}

class FurtherReadersTest : public ::testing::Test {
protected:
    // Writes `text` to a fresh file in the scratch directory and returns its name.
    std::string file(const std::string& text) {
        // A counter gives every call its own file (f0.txt, f1.txt and so on), so the cases of one
        // test never share a file.
        const std::string name = "f" + std::to_string(count_++) + ".txt";
        std::ofstream(name, std::ios::binary) << text;
        return name;
    }

    scratch_working_dir dir_;
    int count_ = 0;
};

struct word_case {
    const char* text;
    series expected;
};

TEST_F(FurtherReadersTest, WordConversionTakesEveryWord) {
    const word_case cases[] = {
        {"3 x 7\n", {{3, 0, 7}}},
        {"12abc\n", {{12}}},
        {"2.9\n", {{2}}},
        {"1 2 3 \n", {{1, 2, 3}}},
        {"+5 -\n", {{5, 0}}},
        {"-1\n", {{4294967295u}}},                    // low 32 bits of a negative long
        {"4294967297\n", {{1}}},                      // low 32 bits of a long above 2^32
        {"99999999999999999999\n", {{4294967295u}}},  // saturates at the largest long
        {"-99999999999999999999\n", {{0}}},           // saturates at the smallest long
        {"1 2\n\n3\n", {{1, 2}, {}, {3}}},
    };
    for (const word_case& c : cases) {
        SCOPED_TRACE(c.text);
        // The name alone selects word conversion. Every blank-separated word becomes a value, and
        // a word without leading digits becomes 0. Digits stop at the first other character, so
        // "12abc" is 12 and "2.9" is 2.
        const data_reader r(file(c.text));
        EXPECT_EQ(values(r), c.expected);
        // A reader built from a file leaves its socket fields unset.
        EXPECT_FALSE(r.socket_mode);
        EXPECT_EQ(r.server, nullptr);
        EXPECT_THAT(r.keys_, IsEmpty());
    }
}

TEST_F(FurtherReadersTest, WordConversionWithDataLength) {
    // The limit of 2 is per line: {5, 6} from the first line and {8} from the second.
    const data_reader r(file("5 6 7\n8\n"), 2u);
    EXPECT_EQ(values(r), (series{{5, 6}, {8}}));
}

TEST_F(FurtherReadersTest, CommonPartitionAcross) {
    const std::vector<double> boundaries{0.15};
    // Boundary 0.15 maps 0.1 to 0, and 0.2 and above to 1. The limit cuts the first line to two
    // values.
    EXPECT_EQ(values(data_reader(file("0.1 0.2 0.3\n0.4\n"), boundaries, 2u)),
              (series{{0, 1}, {1}}));
    // Without a limit the first line keeps all three values, and the second stops at the x after
    // 0.4.
    EXPECT_EQ(values(data_reader(file("0.1 0.2 0.3\n0.4 x 0.1\n"), boundaries)),
              (series{{0, 1, 1}, {1}}));
}

TEST_F(FurtherReadersTest, CommonPartitionInEitherOrientation) {
    const std::vector<double> boundaries{2.5};
    const std::string name = file("1 2\n3 2\n");
    // Across gives one series per line. Columns gives one per column, so column 0 holds 1 and 3,
    // that is {0, 1}.
    EXPECT_EQ(values(data_reader(name, "across", boundaries)), (series{{0, 0}, {1, 0}}));
    EXPECT_EQ(values(data_reader(name, "columns", boundaries)), (series{{0, 1}, {0, 0}}));
}

TEST_F(FurtherReadersTest, UnsignedValuesInEitherOrientation) {
    const std::string name = file("1 2\n3 4\n");
    // The std::string argument picks the unsigned-values constructor. Only the exact lowercase
    // "across" reads lines; "Across" reads columns, giving {1, 3} and {2, 4}.
    EXPECT_EQ(values(data_reader(name, std::string("across"))), (series{{1, 2}, {3, 4}}));
    EXPECT_EQ(values(data_reader(name, std::string("Across"))), (series{{1, 3}, {2, 4}}));
}

// Lines whose values end at text that is no value are named on standard error; word
// conversion takes every word, so it never cuts a line. In columns such a row cuts every
// series, here before their first value.
TEST_F(FurtherReadersTest, CutLinesAreNamed) {
    const std::string name = file("1 x 2\n");
    const std::string value_cut = "vantrel: " + name +
                                  ":1: value 'x' is not a finite number; the rest of the line "
                                  "is ignored (character 3, 1 value kept)\n";
    const std::string row_cut = "vantrel: " + name +
                                ":1: value 'x' is not a finite number; every series is cut "
                                "here (character 3, 0 rows kept)\n";
    const std::string symbol_cut = "vantrel: " + name +
                                   ":1: symbolic value 'x' is not an unsigned 32-bit number; "
                                   "the rest of the line is ignored (character 3, 1 value kept)\n";
    const std::vector<double> boundaries{1.5};
    struct cut_case {
        const char* reader;
        std::function<series()> read;
        std::string message;
        std::size_t kept;  // values of the first series
    };
    // Word conversion turns the x into 0 and keeps all three values without a message. The
    // partition and unsigned readers keep the 1 before the x. In columns the x is on the first
    // row, so no row survives.
    const cut_case cases[] = {
        {"words", [&] { return values(data_reader(name)); }, "", 3},
        {"words, limit", [&] { return values(data_reader(name, 5u)); }, "", 3},
        {"partition, limit", [&] { return values(data_reader(name, boundaries, 5u)); }, value_cut,
         1},
        {"partition", [&] { return values(data_reader(name, boundaries)); }, value_cut, 1},
        {"partition, columns", [&] { return values(data_reader(name, "columns", boundaries)); },
         row_cut, 0},
        {"unsigned", [&] { return values(data_reader(name, std::string("across"))); }, symbol_cut,
         1},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.reader);
        ::testing::internal::CaptureStderr();
        const series got = c.read();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        // The columns case may give no series at all, so an empty result counts as zero values.
        EXPECT_EQ(got.empty() ? 0 : got.front().size(), c.kept);
    }
}

// Each further reader skips a byte-order mark at the start of the file, takes no series
// from the blank lines that end it, and reads values as whole fields.
TEST_F(FurtherReadersTest, ByteOrderMarkTrailingBlanksAndWholeFields) {
    const std::string bom = "\xEF\xBB\xBF";
    // The second line holds "2x", which word conversion reads as 2 but the other readers refuse as
    // a whole field. The fourth line ends in a carriage return, and the two lines after it are
    // blank up to the end.
    const std::string name = file(bom + "1 2\n3 2x 1\n\n1 \r\n\n \r\n");
    const std::vector<double> boundaries{1.5};
    struct read_case {
        const char* reader;
        std::function<series()> read;
        series expected;
    };
    // With boundary 1.5 the partition readers give {0, 1} for "1 2" and stop the second line after
    // the 3. They keep the blank third line as an empty series and read "1 \r" as {0}. In columns,
    // the cut second line ends both series after their first row.
    const read_case cases[] = {
        {"words", [&] { return values(data_reader(name)); }, {{1, 2}, {3, 2, 1}, {}, {1}}},
        {"words, limit", [&] { return values(data_reader(name, 2u)); }, {{1, 2}, {3, 2}, {}, {1}}},
        {"partition, limit",
         [&] { return values(data_reader(name, boundaries, 5u)); },
         {{0, 1}, {1}, {}, {0}}},
        {"partition",
         [&] { return values(data_reader(name, boundaries)); },
         {{0, 1}, {1}, {}, {0}}},
        {"partition, across",
         [&] { return values(data_reader(name, "across", boundaries)); },
         {{0, 1}, {1}, {}, {0}}},
        {"partition, columns",
         [&] { return values(data_reader(name, "columns", boundaries)); },
         {{0}, {1}}},
        {"unsigned",
         [&] { return values(data_reader(name, std::string("across"))); },
         {{1, 2}, {3}, {}, {1}}},
        {"unsigned, columns",
         [&] { return values(data_reader(name, std::string("columns"))); },
         {{1}, {2}}},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.reader);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(c.read(), c.expected);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Every reader except word conversion must name the second line, where "2x" stopped it.
        // None may report the first line, so the byte-order mark is never taken as bad text.
        if (std::string(c.reader).rfind("words", 0) != 0) {
            EXPECT_THAT(err, HasSubstr("vantrel: " + name + ":2: ")) << err;
        }
        EXPECT_THAT(err, Not(HasSubstr(":1:"))) << err;
    }
}

TEST_F(FurtherReadersTest, MissingFileGivesNoVariables) {
    // A file that cannot be opened gives no variables, both for word conversion and for unsigned
    // values.
    EXPECT_THAT(data_reader("missing.txt").data, IsEmpty());
    EXPECT_THAT(data_reader("missing.txt", std::string("columns")).data, IsEmpty());
}

// ---- socket mode ----

TEST_F(FurtherReadersTest, SocketModeReadsTheServersWindow) {
    const int port = free_port();
    std::unique_ptr<data_reader> reader;
    // The constructor blocks until a client connects, so it runs in its own thread while this one
    // connects. The join makes `reader` ready before it is used.
    std::thread starter([&] { reader = std::make_unique<data_reader>(port, 3); });
    const int client = connect_when_listening(port);
    starter.join();
    ASSERT_GE(client, 0);
    ASSERT_TRUE(reader->socket_mode);
    for (const char* m : {"1 2 ", "3 4 "}) {
        // Waiting for the window to grow after each send lets each message be taken before the
        // next is sent. The wait gives up after about 20000 one-millisecond sleeps.
        const std::size_t before = reader->server->size();
        ::send(client, m, std::strlen(m), MSG_NOSIGNAL);
        for (int i = 0; i < 20000 && reader->server->size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<symbol> list;
    // `getlist` is polled until it returns three values. Capacity 3 keeps the newest values, 2, 3
    // and 4, and drops the 1.
    for (int i = 0; i < 20000 && list.size() != 3; ++i) list = reader->getlist();
    EXPECT_THAT(list, ElementsAre(symbol(2), symbol(3), symbol(4)));
    const Symbolic_string_ stream = reader->getsymbolic_string();
    EXPECT_THAT(stream.seq, ElementsAre(symbol(2), symbol(3), symbol(4)));
    EXPECT_EQ(stream.alphabet_size, 3u);
    // Socket mode fills only the window, so the per-variable views stay empty.
    EXPECT_THAT(reader->getsymbolic_string_vector(), IsEmpty());
    EXPECT_THAT(reader->keys(), IsEmpty());
    EXPECT_THAT(reader->data, IsEmpty());
    reader.reset();  // releases the server: its receiver is joined
    close(client);
}

}  // namespace
