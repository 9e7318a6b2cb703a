// Speed of the TCP data feed over loopback: symbols per second pushed through a server
// (receive, parse, log line, window append), and the cost of a reader's copy of a window of
// 10^5 symbols while the receiver is idle.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "input/tcp_feed.h"
#include "tests/input/loopback.h"

namespace {

constexpr std::size_t pushed_symbols = 1000000;
constexpr std::size_t window_symbols = 100000;

void send_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t sent = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) std::abort();
        done += static_cast<std::size_t>(sent);
    }
}

// `count` symbols 0 … 3 as one text, each followed by a blank.
std::string symbols_text(std::size_t count) {
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + i % 4), text += ' ';
    return text;
}

// A server with one raw client, in a scratch working directory that takes its "log".
class feed {
public:
    explicit feed(int capacity) {
        std::string pattern = "/tmp/vantrel_feed_bench_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        const int port = free_port();
        std::thread starter([&] { server = std::make_unique<server_>(port, capacity); });
        client = connect_when_listening(port);
        if (client < 0) std::abort();
        starter.join();
    }
    ~feed() {
        server.reset();
        close(client);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

    // Waits until the window holds `count` symbols.
    void await_size(std::size_t count) const {
        while (server->size() != count) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }

    std::unique_ptr<server_> server;
    int client = -1;

private:
    std::string dir_;
    std::filesystem::path previous_;
};

// Each iteration clears the window, sends 10^6 symbols and waits until all are in it.
void BM_PushSymbols(benchmark::State& state) {
    feed f(static_cast<int>(pushed_symbols));
    const std::string text = symbols_text(pushed_symbols);
    for (auto _ : state) {
        send_all(f.client, "C ");
        f.await_size(0);
        send_all(f.client, text);
        f.await_size(pushed_symbols);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pushed_symbols));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PushSymbols)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy a reader takes (getlist of a socket-mode reader): the window as a vector.
void BM_CopyWindow(benchmark::State& state) {
    feed f(static_cast<int>(window_symbols));
    send_all(f.client, symbols_text(window_symbols));
    f.await_size(window_symbols);
    for (auto _ : state) benchmark::DoNotOptimize(f.server->snapshot());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * window_symbols));
}
BENCHMARK(BM_CopyWindow)->Unit(benchmark::kMicrosecond);

// The same window copied as the list that server_::data returns.
void BM_CopyWindowAsList(benchmark::State& state) {
    feed f(static_cast<int>(window_symbols));
    send_all(f.client, symbols_text(window_symbols));
    f.await_size(window_symbols);
    for (auto _ : state) benchmark::DoNotOptimize(f.server->data());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * window_symbols));
}
BENCHMARK(BM_CopyWindowAsList)->Unit(benchmark::kMicrosecond);

}  // namespace
