// The TCP data feed: the server's set-up, its receiver thread (messages to log lines and
// window updates), the client and the fatal socket-error report.
#include "input/tcp_feed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string_view>

#include "foundation/tool_messages.h"
#include "input/data_reader.h"

namespace {

// Bytes one read takes from the connection: the largest message.
constexpr std::size_t message_size = 4098;
// A held-back partial number longer than this is taken as it stands: no unsigned 32-bit
// value needs more digits, short of a run of leading zeros.
constexpr std::size_t max_carry = message_size;
// Pause before accepting again after a failed accept.
constexpr int accept_retry_ms = 500;

// The system's description of `err`, without the shared buffer of strerror.
std::string describe(int err) {
    char buffer[256];
    // Picks the right result for either strerror_r variant.
    struct pick {
        const char* buffer;
        const char* operator()(int) const { return buffer; }
        const char* operator()(const char* text) const { return text; }
    };
    return pick{buffer}(strerror_r(err, buffer, sizeof buffer));
}

// "text: description" on standard error, without ending the process.
void report(const char* text, const std::string& description) {
    std::fprintf(stderr, "%s: %s\n", text, description.c_str());
}

// Refuses an argument with a message on standard error; status 1.
[[noreturn]] void refuse(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

void check_port(const char* who, int port) {
    if (port < 0 || port > 65535)
        refuse(std::string(who) + ": port " + std::to_string(port) + " is outside 0 to 65535");
}

// The clear test of one message: remove the first blank, compare with "C"; remove the next
// blank, compare with "c". A blank that is not there is not removed.
bool is_clear_command(std::string_view text) {
    if (text.size() > 3) return false;  // no more than two blanks and one letter
    std::string t(text);
    if (const auto blank = t.find(' '); blank != std::string::npos) t.erase(blank, 1);
    if (t == "C") return true;
    if (const auto blank = t.find(' '); blank != std::string::npos) t.erase(blank, 1);
    return t == "c";
}

// Length of the clear command at the start of `text`: the whole text, or, when messages
// arrived together, a first message of two or three bytes ending with its blank; 0 if none.
std::size_t clear_command_length(std::string_view text) {
    if (is_clear_command(text)) return text.size();
    for (std::size_t n : {std::size_t{2}, std::size_t{3}})
        if (text.size() > n && text[n - 1] == ' ' && is_clear_command(text.substr(0, n))) return n;
    return 0;
}

std::string_view skip_blanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && data_file::is_blank(text[i])) ++i;
    return text.substr(i);
}

// True when `rest` (blanks skipped) is one token running to the end of the text that a
// cut may have shortened: a sign, digits, or a sign and digits.
bool is_cut_number(std::string_view rest) {
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
    return std::all_of(rest.begin(), rest.end(), data_file::is_digit);
}

// Reads the values of `text` until the first text that is not an unsigned 32-bit number.
// When more bytes may follow, a number that ends the text may be cut short and goes to
// `carry` instead, to be read whole with the next bytes; so does a sign alone or a number
// out of range, whose tail alone would read as a value.
void read_values(std::string_view text, bool more_may_follow, std::vector<symbol>& values,
                 std::string& carry) {
    data_file::line_scanner fields(text, 0);
    for (;;) {
        const std::string_view rest = skip_blanks(fields.rest());
        if (more_may_follow && !rest.empty() && is_cut_number(rest) && rest.size() <= max_carry) {
            carry.assign(rest);
            return;
        }
        std::uint32_t v;
        if (fields.next_unsigned(v) != data_file::unsigned_field::ok) return;
        values.push_back(symbol(v));
    }
}

// The log line of a message: every value as a signed 32-bit number and ".", a line end.
void format_log_line(const std::vector<symbol>& values, std::string& line) {
    line.clear();
    char digits[16];
    for (const symbol s : values) {
        const auto end =
            std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(s.value)).ptr;
        line.append(digits, end);
        line.push_back('.');
    }
    line.push_back('\n');
}

}  // namespace

// ---- feed reader ----

bool feed_reader::read(const char* bytes, std::size_t count, bool last,
                       std::vector<symbol>& values) {
    const void* zero = std::memchr(bytes, 0, count);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : count;
    const bool more_may_follow = !zero && !last;
    std::string_view text(bytes, length);
    if (!carry_.empty()) {
        joined_.assign(carry_).append(bytes, length);
        text = joined_;
        carry_.clear();
    }
    const std::size_t clear_length = clear_command_length(text);
    values.clear();
    read_values(text.substr(clear_length), more_may_follow, values, carry_);
    return clear_length > 0;
}

// ---- server ----

server_::server_(int port, int capacity, const std::string& address) : capacity(capacity) {
    if (capacity < 0)
        refuse("server_: capacity " + std::to_string(capacity) +
               " is negative; expected 0 or more");
    check_port("server_", port);
    server_address.sin_family = AF_INET;
    server_address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &server_address.sin_addr) != 1)
        refuse("server_: address " + tool_messages::quoted(address) +
               " is not a dotted IPv4 address");

    listening_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening_socket < 0) error("ERROR opening socket");
    // A restarted server can take its port at once, without waiting for old connections.
    const int on = 1;
    setsockopt(listening_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listening_socket, reinterpret_cast<const sockaddr*>(&server_address),
             sizeof server_address) < 0)
        error("ERROR on binding");
    listen(listening_socket, 5);
    if (pipe2(wake_pipe, O_CLOEXEC) < 0) error("ERROR opening pipe");

    socklen_t length = sizeof client_address;
    do {
        connection_socket = accept4(listening_socket, reinterpret_cast<sockaddr*>(&client_address),
                                    &length, SOCK_CLOEXEC);
    } while (connection_socket < 0 && errno == EINTR);
    if (connection_socket < 0) error("ERROR on accept");

    receiver = boost::thread(data_poll_, this);
}

server_::~server_() {
    if (receiver.joinable()) {
        const char stop = 's';
        while (write(wake_pipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        receiver.join();
    }
    for (int fd : {connection_socket, listening_socket, wake_pipe[0], wake_pipe[1]})
        if (fd >= 0) close(fd);
}

void server_::add_data(std::list<symbol> symbols) {
    const std::vector<symbol> values(symbols.begin(), symbols.end());
    boost::lock_guard<boost::mutex> guard(lock);
    append_locked(values);
}

void server_::append_locked(const std::vector<symbol>& symbols) {
    const std::size_t keep = static_cast<std::uint32_t>(capacity);
    if (symbols.size() >= keep) {
        // Only the newest `keep` of the new symbols survive.
        window.assign(symbols.end() - static_cast<std::ptrdiff_t>(keep), symbols.end());
        return;
    }
    window.insert(window.end(), symbols.begin(), symbols.end());
    if (window.size() > keep)
        window.erase(window.begin(),
                     window.begin() + static_cast<std::ptrdiff_t>(window.size() - keep));
}

std::list<symbol> server_::data() const {
    boost::lock_guard<boost::mutex> guard(lock);
    return std::list<symbol>(window.begin(), window.end());
}

std::vector<symbol> server_::snapshot() const {
    boost::lock_guard<boost::mutex> guard(lock);
    return std::vector<symbol>(window.begin(), window.end());
}

std::size_t server_::size() const {
    boost::lock_guard<boost::mutex> guard(lock);
    return window.size();
}

void server_::clear() {
    boost::lock_guard<boost::mutex> guard(lock);
    window.clear();
}

void data_poll_(server_* server) { server->receive(); }

// ---- receiver ----

// Waits until `fd` is readable (timeout_ms < 0: without limit; fd < 0: only the pause);
// false when the server is being destroyed or the time ran out.
bool server_::wait_readable(int fd, int timeout_ms) const {
    pollfd watched[2] = {{wake_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        const int ready = poll(watched, fd >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || watched[0].revents != 0) return false;
        return true;
    }
}

// Closes the finished connection and accepts the next client; a failed accept is reported
// and retried after a pause. False when the server is being destroyed.
bool server_::accept_next() {
    close(connection_socket);
    connection_socket = -1;
    for (;;) {
        if (!wait_readable(listening_socket, -1)) return false;
        socklen_t length = sizeof client_address;
        connection_socket = accept4(listening_socket, reinterpret_cast<sockaddr*>(&client_address),
                                    &length, SOCK_CLOEXEC);
        if (connection_socket >= 0) return true;
        if (errno == EINTR) continue;
        report("ERROR on accept", describe(errno));
        // The pause ends early only when the server is destroyed.
        pollfd wake = {wake_pipe[0], POLLIN, 0};
        if (poll(&wake, 1, accept_retry_ms) > 0) return false;
    }
}

// What the receiver keeps between messages, and its reused buffers.
struct server_::receiver_state {
    std::ofstream log{"log", std::ios::out | std::ios::trunc | std::ios::binary};
    feed_reader reader;
    std::string line;  // the log line
    std::vector<symbol> values;
};

void server_::receive() {
    receiver_state state;
    char buffer[message_size];
    while (wait_readable(connection_socket, -1)) {
        const ssize_t count = recv(connection_socket, buffer, message_size, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            report("Recv failed", describe(errno));
        } else {
            try {
                handle_message(state, buffer, static_cast<std::size_t>(count), count == 0);
            } catch (const std::exception& e) {
                // Out of memory, at worst: the message is lost, the receiver goes on.
                report("server_: message dropped", e.what());
                state.reader.reset();
            }
            if (count > 0) continue;
            report("Recv failed", "connection closed by the client");
        }
        state.reader.reset();  // a new client starts a new stream
        if (!accept_next()) return;
    }
}

// One message: clear command, values, log line, append, in that order.
void server_::handle_message(receiver_state& state, const char* bytes, std::size_t count,
                             bool last) {
    if (state.reader.read(bytes, count, last, state.values)) clear();
    format_log_line(state.values, state.line);
    state.log.write(state.line.data(), static_cast<std::streamsize>(state.line.size()));
    state.log.flush();
    boost::lock_guard<boost::mutex> guard(lock);
    append_locked(state.values);
}

std::ostream& operator<<(std::ostream& out, const std::list<symbol>& symbols) {
    for (const symbol s : symbols) out << static_cast<std::int32_t>(s.value) << '.';
    return out;
}

// ---- client ----

client_::client_(int port, const char* host) {
    check_port("client_", port);
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) error("ERROR opening socket");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
        std::fprintf(stderr, "ERROR, no such host\n");
        std::exit(1);
    }
    server_address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    server_address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&server_address),
                sizeof server_address) < 0)
        error("ERROR connecting");
}

client_::~client_() {
    if (socket_ >= 0) close(socket_);
}

void client_::send(std::string text) {
    text.push_back(' ');
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // MSG_NOSIGNAL: a closed server is a write error here, not a SIGPIPE.
        const ssize_t sent = ::send(socket_, next, left, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            error("ERROR writing to socket");
        }
        next += sent;
        left -= static_cast<std::size_t>(sent);
    }
}

void error(const char* text) {
    report(text, describe(errno));
    std::exit(1);
}
