// Console message, trimming, progress bar and string editors of `SCC_UTIL__`.
#include "foundation/scc_util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace SCC_UTIL__ {

void _MESSAGE(std::string message, const char* where) {
    const bool fatal = message.find("ERROR") != std::string::npos;
    for (char& c : message) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    std::cout << message << " in function " << (where ? where : "") << std::endl;
    // A fatal input error is a failure of the run, so the status says so.
    if (fatal) std::exit(1);
}

std::string trim(const std::string& text, const std::string& strip) {
    const std::size_t first = text.find_first_not_of(strip);
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(strip);
    return text.substr(first, last - first + 1);
}

namespace {

// Truncation toward zero that stays defined for any float: values beyond the
// bounds draw the same bar or percentage as the bounds, and NaN counts as 0.
long long truncate_clamped(double x, double lo, double hi) {
    if (!(x >= lo)) return std::isnan(x) ? 0 : static_cast<long long>(lo);
    if (x > hi) return static_cast<long long>(hi);
    return static_cast<long long>(x);
}

}  // namespace

bool standard_output_failed() { return std::ferror(stdout) != 0; }

void print_status(float f) {
    if (standard_output_failed()) return;
    std::printf("%c[%d;%d;%dm", 27, 0, 32, 40);
    std::printf("[");
    const float cells = f * 40.0f;
    const long long n = truncate_clamped(cells, -1.0, 41.0);
    for (long long i = 0; i < 40; ++i) std::printf("%s", i < n ? "=" : (i == n ? ">" : " "));
    const long long percent = truncate_clamped(static_cast<double>(f) * 100.0, -1e18, 1e18);
    std::printf("] %lld %%\r", percent);
    std::printf("%c[%dm", 27, 0);
    std::fflush(stdout);
}

bool removeSubstrs(std::string& text, const std::string& pattern) {
    if (pattern.empty()) return false;
    std::size_t pos = text.find(pattern);
    if (pos == std::string::npos) return false;
    while (pos != std::string::npos) {
        text.erase(pos, pattern.size());
        // The text before pos - |pattern| + 1 is unchanged and held no occurrence, so
        // the first occurrence now (possibly formed by the join) starts no earlier.
        const std::size_t from = pos >= pattern.size() - 1 ? pos - (pattern.size() - 1) : 0;
        pos = text.find(pattern, from);
    }
    return true;
}

std::string removeSubstrs__(std::string& text) {
    std::size_t kept = 0;
    for (char c : text) {
        const bool blank =
            c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (!blank) text[kept++] = c;
    }
    text.resize(kept);
    return text;
}

void ReplaceStringInPlace(std::string& text, const std::string& search,
                          const std::string& replacement) {
    if (search.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}

bool isOnlyDouble(const char* text) {
    if (text == nullptr) return false;
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace SCC_UTIL__
