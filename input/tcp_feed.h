// The TCP data feed: `server_` receives text messages of unsigned integers from one client at
// a time into a sliding window of the newest symbols, logging each message to the file "log";
// `client_` connects to a server and sends text messages.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/thread/mutex.hpp>
#include <boost/thread/thread_only.hpp>
#include <cstddef>
#include <deque>
#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/symbol.h"

class server_;

// Turns received messages into values: an optional clear command at the start, then
// unsigned 32-bit numbers up to the first text that is not one. A number that the end of
// the bytes may have cut short is held back and read with the next message.
class feed_reader {
public:
    // Reads one message of `count` bytes into `values` (emptied first); its text ends at
    // its first zero byte, and `last` says that no bytes follow. True when the message
    // starts with the clear command.
    bool read(const char* bytes, std::size_t count, bool last, std::vector<symbol>& values);
    // Drops a held-back number: a new client starts a new stream.
    void reset() { carry_.clear(); }

private:
    std::string carry_;   // the start of a number cut off by the end of the last message
    std::string joined_;  // carry and new bytes together
};

// The receiver's body: reads messages, logs them and appends their values to the server's
// window until the server is destroyed.
void data_poll_(server_* server);

// Receiver of symbol streams over TCP into a window of the newest `capacity` symbols.
class server_ {
public:
    // The interface a server listens on unless its caller names another one.
    static constexpr const char* loopback = "127.0.0.1";

    // Listens on `port` of the IPv4 interface `address` (a dotted address; "0.0.0.0" for
    // every interface), blocks until the first client has connected, then starts the
    // receiver. A bad argument or a socket failure ends the process with status 1.
    server_(int port, int capacity, const std::string& address = loopback);
    // Stops and joins the receiver, then closes the sockets.
    ~server_();
    server_(const server_&) = delete;
    server_& operator=(const server_&) = delete;

    // Appends `symbols` to the window and keeps only its newest `capacity` symbols.
    void add_data(std::list<symbol> symbols);
    // A copy of the window, oldest symbol first.
    std::list<symbol> data() const;
    // A copy of the window as a vector, oldest symbol first (the cheaper copy).
    std::vector<symbol> snapshot() const;
    // The number of symbols in the window.
    std::size_t size() const;
    // Empties the window.
    void clear();

private:
    friend void data_poll_(server_* server);

    // Receiver steps (run on the receiver thread only).
    void receive();
    bool wait_readable(int fd, int timeout_ms) const;
    bool accept_next();
    struct receiver_state;
    void handle_message(receiver_state& state, const char* bytes, std::size_t count, bool last);
    // Window updates; the caller holds `lock`.
    void append_locked(const std::vector<symbol>& symbols);

    mutable boost::mutex lock;    // guards `window`
    std::deque<symbol> window;    // oldest first; at most `capacity` after each append
    boost::thread receiver;       // runs data_poll_ on this server
    int capacity;                 // the most symbols `window` keeps
    int connection_socket = -1;   // the client being served
    int listening_socket = -1;    // bound to the port
    int wake_pipe[2] = {-1, -1};  // written by the destructor to stop the receiver
    sockaddr_in server_address{};
    sockaddr_in client_address{};
};

// Writes every value as a signed 32-bit decimal number followed by ".", without a line end.
std::ostream& operator<<(std::ostream& out, const std::list<symbol>& symbols);

// Sending side of the feed: one connection to a server.
class client_ {
public:
    // Connects to `host` (a dotted IPv4 address or a name) on `port`; a failure ends the
    // process with status 1.
    client_(int port, const char* host);
    // Closes the connection.
    ~client_();
    client_(const client_&) = delete;
    client_& operator=(const client_&) = delete;

    // Sends `text` followed by one blank, every byte of it; a failure ends the process.
    void send(std::string text);

private:
    int socket_ = -1;
    sockaddr_in server_address{};
};

// Writes "text: <description of errno>" to standard error and ends the process with status 1.
void error(const char* text);
