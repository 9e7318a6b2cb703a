// One letter of a symbol stream: an unsigned 32-bit index into an alphabet 0 … k−1.
// Letters order by unsigned value; they key every ordered map and set of letters.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

struct symbol {
    std::uint32_t value = 0;

    symbol() = default;
    symbol(std::uint32_t v) : value(v) {}  // NOLINT: implicit on purpose, letters are built from indices

    bool operator<(const symbol& other) const { return value < other.value; }
    bool operator>(const symbol& other) const { return value > other.value; }
    bool operator<=(const symbol& other) const { return value <= other.value; }
    bool operator>=(const symbol& other) const { return value >= other.value; }
    bool operator==(const symbol& other) const { return value == other.value; }
    bool operator!=(const symbol& other) const { return value != other.value; }
};

// Written as an unsigned decimal number, read by unsigned extraction.
inline std::ostream& operator<<(std::ostream& out, const symbol& s) { return out << s.value; }
inline std::istream& operator>>(std::istream& in, symbol& s) { return in >> s.value; }
