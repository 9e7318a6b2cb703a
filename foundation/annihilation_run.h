// One annihilation run (~target) + !(source * model), built as the stream operators
// build it but in buffers reused from run to run: the drive table is prepared once per
// model, and no run allocates its intermediate streams.
#pragma once

#include <memory>
#include <vector>

#include "foundation/symbolic_string.h"

class PFSA;

namespace stream_algebra_detail {

// Scratch of an inversion, kept by callers that invert again and again: the k − 1
// thinned copies, their sizes, and the letters' last-seen positions.
struct inversion_scratch {
    std::vector<std::vector<symbol>> copies;
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> seen_at;
};

}  // namespace stream_algebra_detail

class annihilation_run {
public:
    // Prepares the drive of `source` through `model`; all three must outlive this object
    // and stay unchanged while it is used.
    annihilation_run(const PFSA& model, const Symbolic_string_& source,
                     const Symbolic_string_& target);
    ~annihilation_run();
    annihilation_run(const annihilation_run&) = delete;
    annihilation_run& operator=(const annihilation_run&) = delete;

    // The stream (~target) + !(source * model) of one fresh run, with the same random
    // draws and platform generator use as those operators in that order; its memos are
    // empty. The reference stays valid until the next call.
    Symbolic_string_& next();

private:
    struct plan;
    std::unique_ptr<plan> plan_;
    std::vector<symbol> driven_;
    stream_algebra_detail::inversion_scratch inversion_;
    std::vector<symbol> inverted_;
    std::vector<symbol> thinned_;
    Symbolic_string_ sum_;
};
