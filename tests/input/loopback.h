// Loopback sockets for the tests and the benchmark of the TCP data feed: a port that
// nothing listens on, and a client connection that waits for a server to listen.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

// The loopback address with `port`.
inline sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A loopback port that nothing listens on right now.
inline int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback_address(0);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

// Connects to the loopback port, retrying every 2 ms until a server listens there; -1
// after `patience`, long enough for a loaded (or sanitised) build.
inline int connect_when_listening(int port,
                                  std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const sockaddr_in address = loopback_address(port);
    while (std::chrono::steady_clock::now() < deadline) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return s;
        close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}
