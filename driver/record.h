// `RECORD__`, the result of one crossed inference, its record line and its ordering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "automata/pfsa.h"

struct RECORD__ {
    std::uint32_t src = 0;    // source series, a position in the kept-series list
    std::uint32_t tgt = 0;    // target series, a position in the kept-series list
    double gamma = 0.0;       // gamma of the inference
    double mrg_eps = 0.0;     // tolerance at which the selected automaton was grown
    PFSA model;               // the selected automaton; empty tables when none was selected
    double ann_err = 0.0;     // annihilation error of the selection
    std::uint32_t delay = 0;  // delay of the work item
};

// True when a's gamma is greater than b's: sorting with it gives descending gamma.
struct RECORD_comparator {
    bool operator()(const RECORD__& a, const RECORD__& b) const { return a.gamma > b.gamma; }
};
extern RECORD_comparator record_comparator;

// The record line, src tgt delay gamma mrg_eps ann_err states, each followed by a blank.
void write_record_line(std::ostream& out, std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                       double gamma, double mrg_eps, double ann_err, std::size_t states);

// The record line of `r`.
std::ostream& operator<<(std::ostream& out, const RECORD__& r);
