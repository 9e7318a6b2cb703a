// Fuzzes the TCP feed's reading of received messages, without sockets: the first byte b
// chooses the message size (b + 1 bytes, or the largest read of the receiver for b = 255);
// the rest arrives cut into messages of that size, then the connection closes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/tcp_feed.h"

namespace {

// The most bytes one read of the receiver takes.
constexpr std::size_t largest_message = 4098;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t message = data[0] == 255 ? largest_message : std::size_t{data[0]} + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    std::size_t left = size - 1;
    feed_reader reader;
    std::vector<symbol> values;
    while (left > 0) {
        const std::size_t count = left < message ? left : message;
        reader.read(bytes, count, false, values);
        bytes += count;
        left -= count;
    }
    const char none = 0;
    reader.read(&none, 0, true, values);
    return 0;
}
