// Tests of the TCP data feed over loopback: a real server started in its own thread, raw
// clients that wait for it to listen, each message's effect awaited before the next; the
// window, the "log" file, reconnection, shutdown, and the failures that end the process.
#include "input/tcp_feed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loopback.h"
#include "tests/scratch_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Long enough for a loaded (or sanitised) build; a passing test never waits this long.
constexpr auto patience = 20s;

void send_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        ASSERT_GT(sent, 0) << std::strerror(errno);
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Polls `done` until it holds or `patience` runs out.
template <class Condition>
bool eventually(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::vector<std::uint32_t> values(const std::vector<symbol>& symbols) {
    std::vector<std::uint32_t> out;
    for (const symbol s : symbols) out.push_back(s.value);
    return out;
}

// A server on a free loopback port, in the fixture's scratch directory (for "log").
class FeedTest : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    // Destroys the server (its receiver is joined) and closes the clients.
    void stop() {
        feed_.reset();
        for (const int fd : clients_) close(fd);
        clients_.clear();
    }

    // Starts the server in its own thread (its constructor blocks until a client connects)
    // and returns the first client's socket.
    int start(int capacity, int port = 0, const char* address = nullptr) {
        port_ = port != 0 ? port : free_port();
        std::thread starter([this, capacity, address] {
            feed_ = address ? std::make_unique<server_>(port_, capacity, address)
                            : std::make_unique<server_>(port_, capacity);
        });
        const int client = connect_when_listening(port_);
        starter.join();
        clients_.push_back(client);
        // The receiver creates (or truncates) the log as it starts.
        EXPECT_TRUE(eventually([] { return std::filesystem::exists("log"); }));
        return client;
    }

    int connect_client() {
        clients_.push_back(connect_when_listening(port_));
        return clients_.back();
    }

    void disconnect(int client) {
        close(client);
        clients_.erase(std::find(clients_.begin(), clients_.end(), client));
    }

    std::size_t log_lines() const {
        const std::string log = read_file("log");
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
    }

    // Sends one message and waits until the server has logged it (one line per read).
    void message(int client, std::string_view text) {
        const std::size_t before = log_lines();
        send_all(client, text);
        ASSERT_TRUE(eventually([&] { return log_lines() > before; })) << "no log line for " << text;
    }

    // Waits until the window holds `expected` (the append follows the log line).
    ::testing::AssertionResult window_becomes(const std::vector<std::uint32_t>& expected) {
        if (eventually([&] { return values(feed_->snapshot()) == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "window " << ::testing::PrintToString(values(feed_->snapshot())) << ", expected "
               << ::testing::PrintToString(expected);
    }

    scratch_working_dir dir_;
    std::unique_ptr<server_> feed_;
    int port_ = 0;
    std::vector<int> clients_;
};

struct message_case {
    const char* name;
    int capacity;
    std::vector<std::string> messages;  // each awaited before the next
    std::vector<std::uint32_t> window;
    const char* log;
};

const message_case message_cases[] = {
    {"newest capacity symbols", 3, {"1 2 ", "3 4 "}, {2, 3, 4}, "1.2.\n3.4.\n"},
    {"one message over capacity", 2, {"1 2 3 4 5 "}, {4, 5}, "1.2.3.4.5.\n"},
    {"capacity 0 keeps nothing", 0, {"1 2 "}, {}, "1.2.\n"},
    {"single value", 5, {"5 "}, {5}, "5.\n"},
    {"blank message", 5, {" "}, {}, "\n"},
    {"stops at text", 5, {"7 x 8 "}, {7}, "7.\n"},
    {"number followed by letters", 5, {"12abc 3 "}, {12}, "12.\n"},
    {"out of range stops", 5, {"1 4294967296 2 "}, {1}, "1.\n"},
    {"logged as signed",
     5,
     {"4294967295 2147483648 "},
     {4294967295u, 2147483648u},
     "-1.-2147483648.\n"},
    {"text ends at a zero byte", 5, {std::string("1 2\0 3 ", 7)}, {1, 2}, "1.2.\n"},
    {"clear command", 5, {"1 2 ", "C "}, {}, "1.2.\n\n"},
    {"lower-case clear", 5, {"1 2 ", "c  "}, {}, "1.2.\n\n"},
    {"lower-case clear, blank first", 5, {"1 ", " c "}, {}, "1.\n\n"},
    {"clear without a blank", 5, {"1 ", "C"}, {}, "1.\n\n"},
    {"lower-case clear with one blank", 5, {"1 ", "c "}, {}, "1.\n\n"},
    {"two blanks before C is no clear", 5, {"1 ", "  C "}, {1}, "1.\n\n"},
    {"window kept after clear and values", 5, {"1 ", "C ", "2 "}, {2}, "1.\n\n2.\n"},
    // Byte-stream cases: what one send wrote may be split over reads or joined to the next.
    {"number split over two reads", 5, {"12", "3 4 "}, {123, 4}, "\n123.4.\n"},
    {"split after the last value", 5, {"1 2", " 3 "}, {1, 2, 3}, "1.\n2.3.\n"},
    {"split after a plus sign", 5, {"1 +", "5 "}, {1, 5}, "1.\n5.\n"},
    {"clear read together with values", 5, {"1 2 ", "C 7 8 "}, {7, 8}, "1.2.\n7.8.\n"},
    {"lower-case clear with values", 5, {"1 ", "c  7 "}, {7}, "1.\n7.\n"},
};

TEST_F(FeedTest, MessagesGiveWindowAndLog) {
    for (const message_case& c : message_cases) {
        SCOPED_TRACE(c.name);
        const int client = start(c.capacity);
        for (const std::string& m : c.messages) message(client, m);
        EXPECT_TRUE(window_becomes(c.window));
        EXPECT_EQ(read_file("log"), c.log);
        stop();
        std::filesystem::remove("log");
    }
}

TEST_F(FeedTest, LogStartsEmpty) {
    std::ofstream("log") << "old\n";
    start(4);
    EXPECT_TRUE(eventually([] { return read_file("log").empty(); }));
}

TEST_F(FeedTest, NextClientAppendsToTheSameWindow) {
    const int first = start(10);
    message(first, "1 2 ");
    message(first, "5");  // a lone value without its blank: whole once the client closes
    ::testing::internal::CaptureStderr();
    disconnect(first);
    const int second = connect_client();
    message(second, "3 ");
    EXPECT_TRUE(window_becomes({1, 2, 5, 3}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Recv failed: connection closed by the client\n");
    EXPECT_EQ(read_file("log"), "1.2.\n\n5.\n3.\n");
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST_F(FeedTest, ReconnectingClientsLeaveNoSocketsOpen) {
    int client = start(10);
    message(client, "1 ");
    ::testing::internal::CaptureStderr();  // one report per closed connection
    const std::size_t before = open_descriptors();
    for (std::uint32_t k = 2; k <= 6; ++k) {
        disconnect(client);
        client = connect_client();
        message(client, std::to_string(k) + " ");
    }
    EXPECT_TRUE(window_becomes({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(open_descriptors(), before);
    ::testing::internal::GetCapturedStderr();
}

// Standard error goes to the file "reports" of the working directory while the object lives,
// read back through the descriptor it holds: reading needs no new descriptor.
class stderr_to_file {
public:
    stderr_to_file()
        : file_(::open("reports", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)),
          saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        ::dup2(file_, STDERR_FILENO);
    }
    ~stderr_to_file() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(file_);
    }
    stderr_to_file(const stderr_to_file&) = delete;
    stderr_to_file& operator=(const stderr_to_file&) = delete;

    // How many times `text` was written so far.
    std::size_t count(std::string_view text) const {
        std::string said;
        char piece[4096];
        for (ssize_t n;
             (n = ::pread(file_, piece, sizeof piece, static_cast<off_t>(said.size()))) > 0;)
            said.append(piece, static_cast<std::size_t>(n));
        std::size_t found = 0;
        for (std::size_t at = said.find(text); at != std::string::npos;
             at = said.find(text, at + 1))
            ++found;
        return found;
    }

private:
    int file_, saved_;
};

// With no descriptor left, each accept the server tries fails and is reported. The test waits
// for a second report (the retry), then gives the descriptors back. The server pauses half a
// second before each retry, so n reports need n - 1 pauses within the time the descriptors
// were starved, however slow the machine; a retry without the pause reports thousands.
TEST_F(FeedTest, FailedAcceptIsReportedAndRetriedAfterAPause) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer runtimes open pipes of their own and end the process when the
    // descriptor limit starves them; the uninstrumented builds run this test.
    GTEST_SKIP() << "descriptor starvation is not possible under a sanitizer runtime";
#endif
    constexpr std::string_view failure = "ERROR on accept: ";
    const int first = start(10);
    const int second = connect_client();  // waits in the backlog until the first leaves
    rlimit limits;
    getrlimit(RLIMIT_NOFILE, &limits);
    rlimit starved = limits;
    starved.rlim_cur = 3;  // no descriptor left for accept
    const stderr_to_file reports;
    const auto starved_from = std::chrono::steady_clock::now();
    setrlimit(RLIMIT_NOFILE, &starved);
    close(first);
    clients_.erase(clients_.begin());
    const bool retried = eventually([&] { return reports.count(failure) >= 2; });
    setrlimit(RLIMIT_NOFILE, &limits);
    const long long starved_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - starved_from)
                                     .count();
    EXPECT_TRUE(retried) << reports.count(failure) << " report(s) of a failed accept";
    message(second, "7 ");
    EXPECT_TRUE(window_becomes({7}));
    const std::size_t failures = reports.count(failure);
    EXPECT_LE((static_cast<long long>(failures) - 1) * 500, starved_ms)
        << failures << " reports in " << starved_ms << " ms";
}

TEST_F(FeedTest, AccessorsCopyTheWindowUnderTheLock) {
    start(3);
    feed_->add_data({1, 2, 3, 4});
    EXPECT_THAT(feed_->data(), ElementsAre(symbol(2), symbol(3), symbol(4)));
    EXPECT_THAT(values(feed_->snapshot()), ElementsAre(2, 3, 4));
    EXPECT_EQ(feed_->size(), 3u);
    feed_->clear();
    EXPECT_THAT(feed_->data(), IsEmpty());
}

TEST_F(FeedTest, ReadersCopyWhileTheReceiverAppends) {
    const int client = start(1000);
    std::string burst;
    std::vector<std::uint32_t> newest;
    for (std::uint32_t i = 0; i < 20000; ++i) {
        burst += std::to_string(i) + " ";
        if (i >= 19000) newest.push_back(i);
    }
    std::thread sender([&] { send_all(client, burst); });
    bool bounded = true;
    EXPECT_TRUE(eventually([&] {
        bounded = bounded && feed_->data().size() <= 1000;
        return values(feed_->snapshot()) == newest;
    }));
    sender.join();
    EXPECT_TRUE(bounded);
}

TEST_F(FeedTest, DestroyingAServerWaitingForAClientReturns) {
    const int client = start(4);
    message(client, "1 ");
    disconnect(client);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(eventually([] { return read_file("log") == "1.\n\n"; }));
    feed_.reset();
    ::testing::internal::GetCapturedStderr();
}

TEST_F(FeedTest, PortCanBeTakenAgainAtOnce) {
    const int client = start(4);
    message(client, "1 ");
    const int port = port_;
    feed_.reset();  // the server closes first, so its side of the connection lingers
    disconnect(client);
    std::filesystem::remove("log");
    const int again = start(4, port);
    message(again, "2 ");
    EXPECT_TRUE(window_becomes({2}));
}

// The local address (hex, as the kernel lists it) of the socket listening on `port`.
std::string listening_address(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char port_hex[8];
    std::snprintf(port_hex, sizeof port_hex, ":%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == port_hex)
            return local.substr(0, local.size() - 5);
    }
    return "";
}

TEST_F(FeedTest, ListensOnLoopbackUnlessTold) {
    start(4);
    EXPECT_EQ(listening_address(port_), "0100007F");  // 127.0.0.1
    stop();
    start(4, 0, "0.0.0.0");
    EXPECT_EQ(listening_address(port_), "00000000");
}

TEST(FeedLogLine, SignedValuesEachFollowedByAPoint) {
    std::ostringstream out;
    out << std::list<symbol>{1, 0, 2, 4294967295u};
    EXPECT_EQ(out.str(), "1.0.2.-1.");
}

// ---- feed reader ----

// The messages one connection delivers, and the values and clear flags the reader gives.
struct feed_case {
    std::vector<std::string> messages;  // the last one arrives as the connection closes
    std::vector<std::vector<std::uint32_t>> values;
    std::vector<bool> clears;
};

TEST(FeedReader, NumbersCutByAReadAreJoinedWithTheNextMessage) {
    const feed_case cases[] = {
        {{"1 2", "3 4 ", ""}, {{1}, {23, 4}, {}}, {false, false, false}},
        {{"C 5 +", "6", ""}, {{5}, {}, {6}}, {true, false, false}},
        {{"12", " c 3"}, {{}, {12}}, {false, false}},  // a clear command only starts a message
        {{std::string("7 8\0 9", 5), "1", ""}, {{7, 8}, {}, {1}}, {false, false, false}},
        {{"4294967295 4294967296 1"}, {{4294967295u}}, {false}},
        // A cut sign or out-of-range number is read whole: its tail alone is no value.
        {{"1 -", "5 2 ", ""}, {{1}, {}, {}}, {false, false, false}},
        {{"-", "0 1 ", ""}, {{}, {0, 1}, {}}, {false, false, false}},
        {{"7 5555555555", "5 8 ", ""}, {{7}, {}, {}}, {false, false, false}},
        {{"3 x", "4 "}, {{3}, {4}}, {false, false}},  // other text ends its own message only
    };
    for (const feed_case& c : cases) {
        feed_reader reader;
        for (std::size_t m = 0; m < c.messages.size(); ++m) {
            std::vector<symbol> values{symbol(99)};  // emptied by every read
            const bool last = m + 1 == c.messages.size();
            const bool cleared =
                reader.read(c.messages[m].data(), c.messages[m].size(), last, values);
            std::vector<std::uint32_t> read;
            for (const symbol s : values) read.push_back(s.value);
            EXPECT_EQ(read, c.values[m]) << "message " << m << " of " << c.messages[0];
            EXPECT_EQ(cleared, c.clears[m]) << "message " << m << " of " << c.messages[0];
        }
    }
}

TEST(FeedReader, ResetDropsTheHeldBackNumber) {
    feed_reader reader;
    std::vector<symbol> values;
    reader.read("1 2", 3, false, values);
    reader.reset();
    reader.read("3", 1, true, values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].value, 3u);
}

// ---- client ----

// A raw listener on a free loopback port.
struct listener {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        listen(fd, 5);
    }
    ~listener() { close(fd); }
    int accept_one() const { return accept(fd, nullptr, nullptr); }
};

std::string receive_until_closed(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) text.append(buffer, n);
    return text;
}

// Everything one client sends until it closes, read by a thread of the test.
class recording_server {
public:
    recording_server()
        : reader_([this] {
              const int connection = listener_.accept_one();
              received_ = receive_until_closed(connection);
              close(connection);
          }) {}
    int port() const { return listener_.port; }
    std::string received() {
        reader_.join();
        return received_;
    }

private:
    listener listener_;
    std::string received_;
    std::thread reader_;
};

TEST(Client, SendsTheTextAndOneBlank) {
    recording_server server;
    {
        client_ client(server.port(), "127.0.0.1");
        client.send("1 2");
    }
    EXPECT_EQ(server.received(), "1 2 ");
}

TEST(Client, SendsEveryByteOfALongText) {
    recording_server server;
    std::string text;
    for (int i = 0; i < 400000; ++i) text += std::to_string(i % 10) + " ";
    {
        client_ client(server.port(), "localhost");  // a name found in the hosts file
        client.send(text);
    }
    EXPECT_EQ(server.received(), text + " ");
}

TEST(ClientDeathTest, ClosedServerIsAWriteError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            listener server;
            client_ client(server.port, "127.0.0.1");
            close(server.accept_one());
            for (;;) client.send("1");
        },
        ::testing::ExitedWithCode(1), "^ERROR writing to socket: .+\n$");
}

TEST(ClientDeathTest, NoListenerIsAConnectError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int port = free_port();
    EXPECT_EXIT(client_(port, "127.0.0.1"), ::testing::ExitedWithCode(1),
                "^ERROR connecting: Connection refused\n$");
}

TEST(ClientDeathTest, UnknownHostEndsWithStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A label longer than 63 characters is refused by the resolver itself: nothing is sent.
    const std::string host = std::string(70, 'a') + ".invalid";
    EXPECT_EXIT(client_(free_port(), host.c_str()), ::testing::ExitedWithCode(1),
                "^ERROR, no such host\n$");
}

TEST(ClientDeathTest, PortOutOfRangeIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(client_(65536, "127.0.0.1"), ::testing::ExitedWithCode(1),
                "^client_: port 65536 is outside 0 to 65535\n$");
}

// ---- refused servers and the error report ----

struct refused_case {
    int port;
    int capacity;
    const char* address;
    const char* message;
};

TEST(ServerDeathTest, BadArgumentsAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const refused_case cases[] = {
        {5000, -1, server_::loopback, "^server_: capacity -1 is negative; expected 0 or more\n$"},
        {-1, 3, server_::loopback, "^server_: port -1 is outside 0 to 65535\n$"},
        {65536, 3, server_::loopback, "^server_: port 65536 is outside 0 to 65535\n$"},
        {5000, 3, "localhost", "^server_: address 'localhost' is not a dotted IPv4 address\n$"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EXIT(server_(c.port, c.capacity, c.address), ::testing::ExitedWithCode(1),
                    c.message);
    }
}

TEST(ServerDeathTest, PortInUseIsABindError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    listener taken;
    EXPECT_EXIT(server_(taken.port, 3), ::testing::ExitedWithCode(1),
                "^ERROR on binding: Address already in use\n$");
}

TEST(ErrorDeathTest, TextColonDescriptionThenStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            errno = ENOENT;
            error("ERROR opening socket");
        },
        ::testing::ExitedWithCode(1),
        "^ERROR opening socket: " + std::string(std::strerror(ENOENT)) + "\n$");
}

}  // namespace
