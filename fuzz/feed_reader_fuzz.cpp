// Fuzzes the TCP feed's reading of received messages, without sockets: the first byte b
// chooses the message size (b + 1 bytes, or the largest read of the receiver for b = 255);
// the rest arrives cut into messages of that size, then the connection closes. When the
// whole text is numbers, the values must not depend on where the reads cut it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "input/data_reader.h"
#include "input/tcp_feed.h"

namespace {

// The most bytes one read of the receiver takes; longer numbers are cut on purpose.
constexpr std::size_t largest_message = 4098;

// True when `text` reads as unsigned 32-bit numbers to its end.
bool all_numbers(std::string_view text) {
    data_file::line_scanner fields(text, 0);
    std::uint32_t v = 0;
    while (fields.next_unsigned(v) == data_file::unsigned_field::ok) {
    }
    for (const char c : fields.rest())
        if (c != ' ' && (c < '\t' || c > '\r')) return false;
    return true;
}

std::vector<std::uint32_t> as_numbers(const std::vector<symbol>& values) {
    std::vector<std::uint32_t> out;
    for (const symbol s : values) out.push_back(s.value);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t message = data[0] == 255 ? largest_message : std::size_t{data[0]} + 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    feed_reader reader;
    std::vector<symbol> values;
    std::vector<std::uint32_t> received;
    for (std::size_t at = 0; at < length; at += message) {
        const std::size_t count = length - at < message ? length - at : message;
        reader.read(text + at, count, false, values);
        for (const symbol s : values) received.push_back(s.value);
    }
    const char none = 0;
    reader.read(&none, 0, true, values);
    for (const symbol s : values) received.push_back(s.value);

    if (length <= largest_message && all_numbers(std::string_view(text, length))) {
        feed_reader whole;
        whole.read(text, length, true, values);
        if (received != as_numbers(values)) __builtin_trap();
    }
    return 0;
}
