// PFSA construction, random walks, copy and assignment, sampling, the automaton file
// reader and the three text forms.
#include "automata/pfsa.h"

#include <gsl/gsl_randist.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

#include "foundation/numeric.h"
#include "foundation/random_source.h"
#include "foundation/walk_rules.h"

namespace {

// Samples longer than this grow as they are drawn (a file may ask for any length).
constexpr unsigned long max_reserve = 1ul << 20;

// What a walk does with a drawn letter that has no usable transition.
enum class dead_end { stop, stay };

// The state that letter s leads to from `state`, as its probability row, or pit.end()
// when there is none: no transition row, no entry for s, −1 (or any other negative
// number), or a next state without a probability row. A walk never moves to a state
// it cannot draw from.
pit_table::const_iterator target_row(const pit_table& pit, const aut_table& aut, int state,
                                     symbol s) {
    const auto row = aut.find(state);
    if (row == aut.end()) return pit.end();
    const auto entry = row->second.find(s);
    if (entry == row->second.end() || entry->second < 0) return pit.end();
    return pit.find(entry->second);
}

// Draws up to `steps` letters from `state` with row length k, appending each emitted
// letter to `out` and moving `state` along. The walk ends at a state without a probability
// row; at a letter without a usable transition it ends (stop) or emits the letter and
// keeps its state (stay). One uniform per step, from a generator of its own.
void walk(const pit_table& pit, const aut_table& aut, std::size_t k, unsigned long steps,
          dead_end rule, int& state, std::vector<symbol>& out) {
    auto row = pit.find(state);
    if (steps == 0 || row == pit.end()) return;
    const rng_handle rng = make_seeded_rng();
    out.reserve(out.size() + std::min<unsigned long>(steps, max_reserve));
    for (unsigned long i = 0; i < steps; ++i) {
        const symbol s = draw_letter(row->second, k, gsl_ran_flat(rng.get(), 0.0, 1.0));
        const auto next = target_row(pit, aut, state, s);
        if (next == pit.end()) {
            if (rule == dead_end::stop) return;
            out.push_back(s);
            continue;
        }
        out.push_back(s);
        state = next->first;
        row = next;
    }
}

// Row length of the constructors' walks: the length of pit's first row.
std::size_t first_row_length(const pit_table& pit) {
    return pit.empty() ? 0 : pit.begin()->second.size();
}

// Reads a whole token as a number of type T; false when any of it is not part of one.
template <typename T>
bool parse_number(const std::string& token, T& value) {
    std::istringstream in(token);
    in >> value;
    return !in.fail() && in.peek() == std::char_traits<char>::eof();
}

// The rows and settings an automaton file holds.
struct automaton_file {
    std::vector<std::vector<double>> prob_rows;
    std::vector<std::map<symbol, int>> trans_rows;
    bool has_start = false;
    int start = 0;
    bool has_length = false;
    unsigned long length = 0;
    std::size_t length_line = 0;  // line number of the "len" line that set `length`
};

// A row of the numbers after the tag, up to the first token that is not a number; a
// probability row leaves out values of exactly −1.
std::vector<double> read_prob_row(std::istringstream& line) {
    std::vector<double> row;
    std::string token;
    double value = 0.0;
    while (line >> token && parse_number(token, value))
        if (value != -1.0) row.push_back(value);
    return row;
}

std::map<symbol, int> read_trans_row(std::istringstream& line) {
    std::map<symbol, int> row;
    std::string token;
    int next = 0;
    for (std::uint32_t s = 0; line >> token && parse_number(token, next); ++s)
        row[symbol(s)] = next;
    return row;
}

// Reads an "s" or "len" value; a missing or non-numeric token (and, for the length, a
// negative number) sets nothing.
void read_setting(std::istringstream& line, bool& has, int& value) {
    std::string token;
    int v = 0;
    if (!(line >> token) || !parse_number(token, v)) return;
    value = v;
    has = true;
}

bool read_setting(std::istringstream& line, bool& has, unsigned long& value) {
    std::string token;
    long long v = 0;
    if (!(line >> token) || !parse_number(token, v) || v < 0) return false;
    value = static_cast<unsigned long>(v);
    has = true;
    return true;
}

// One line per row or setting, told apart by the first token; other lines are ignored.
// A file that cannot be opened reads as an empty one.
automaton_file read_automaton_file(const std::string& filename) {
    automaton_file f;
    std::ifstream in(filename);
    std::string text;
    for (std::size_t number = 1; std::getline(in, text); ++number) {
        std::istringstream line(text);
        std::string tag;
        if (!(line >> tag)) continue;
        if (tag == "$")
            f.prob_rows.push_back(read_prob_row(line));
        else if (tag == "@")
            f.trans_rows.push_back(read_trans_row(line));
        else if (tag == "s")
            read_setting(line, f.has_start, f.start);
        else if (tag == "len" && read_setting(line, f.has_length, f.length))
            f.length_line = number;
    }
    return f;
}

constexpr unsigned long default_sample_length = 1000;

// A byte count in whole decimal digits, also beyond the 64-bit range.
std::string whole_number(long double value) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(0);
    text << value;
    return text.str();
}

// The sample length an automaton file asks for, or 0 with a message on standard error when
// the sample could not be held in the memory this process may use (it would abort midway).
unsigned long feasible_sample_length(const automaton_file& f, const std::string& filename) {
    const long double memory = usable_memory_bytes();
    const long double needed = static_cast<long double>(f.length) * sizeof(symbol);
    if (needed <= memory) return f.length;
    std::cerr << filename << ":" << f.length_line << ": sample length " << f.length << " needs "
              << whole_number(needed) << " bytes, more than the " << whole_number(memory)
              << " bytes of memory; no sample is drawn" << std::endl;
    return 0;
}

// The cached sizes: entries of the transition row of state 0, and rows of the table.
void recompute_sizes(PFSA& m) {
    const auto row0 = m.aut.find(0);
    m.alphabet_size = static_cast<std::uint32_t>(row0 == m.aut.end() ? 0 : row0->second.size());
    m.num_states = static_cast<std::uint32_t>(m.aut.size());
}

// The constructors' walk: appends up to `steps` letters to the sample, from the current
// state, with the length of pit's first row; it ends at the first letter without a
// usable transition.
void sample(PFSA& m, unsigned long steps) {
    walk(m.pit, m.aut, first_row_length(m.pit), steps, dead_end::stop, m.current_state, m.data);
}

}  // namespace

PFSA::PFSA() : current_state(0), alphabet_size(0), num_states(0) {}

PFSA::PFSA(pit_table pit_, aut_table aut_) : PFSA(std::move(pit_), std::move(aut_), 0, 0) {
    current_state = random_start_state(pit.size());
    sample(*this, default_sample_length);
}

PFSA::PFSA(pit_table pit_, aut_table aut_, int start_state)
    : PFSA(std::move(pit_), std::move(aut_), start_state, default_sample_length) {}

PFSA::PFSA(pit_table pit_, aut_table aut_, int start_state, unsigned long length)
    : pit(std::move(pit_)), aut(std::move(aut_)), current_state(start_state) {
    recompute_sizes(*this);
    sample(*this, length);
}

PFSA::PFSA(std::string filename) : PFSA() {
    automaton_file f = read_automaton_file(filename);
    if (f.prob_rows.size() == f.trans_rows.size()) {
        for (std::size_t i = 0; i < f.prob_rows.size(); ++i) {
            pit[static_cast<int>(i)] = std::move(f.prob_rows[i]);
            aut[static_cast<int>(i)] = std::move(f.trans_rows[i]);
        }
        recompute_sizes(*this);
        current_state = f.has_start ? f.start : random_start_state(pit.size());
    }
    sample(*this, f.has_length ? feasible_sample_length(f, filename) : default_sample_length);
}

PFSA::PFSA(const PFSA& other)
    : pit(other.pit), Xpit(other.Xpit), aut(other.aut), current_state(other.current_state) {
    recompute_sizes(*this);
    sample(*this, other.data.size());
}

PFSA& PFSA::operator=(const PFSA& other) {
    if (this == &other) return *this;
    pit = other.pit;
    Xpit = other.Xpit;
    aut = other.aut;
    current_state = other.current_state;
    recompute_sizes(*this);
    data.clear();
    sample(*this, other.data.size());
    clear_derived();
    return *this;
}

// Unlike the constructors' walk, the result holds n letters: a letter without a usable
// transition is kept and the walk stays in its state. It ends early only at a state
// without a probability row, and draws nothing when state 0's row is empty (no letters).
Symbolic_string_ PFSA::gen_data(unsigned long n) {
    current_state = random_start_state(aut.size());
    const auto row0 = pit.find(0);
    const std::size_t k = row0 == pit.end() ? 0 : row0->second.size();
    std::vector<symbol> letters;
    if (k > 0) walk(pit, aut, k, n, dead_end::stay, current_state, letters);
    Symbolic_string_ out(std::vector<symbol>(), static_cast<std::uint32_t>(k));
    out.seq.swap(letters);
    return out;
}

void PFSA::mc_print(std::ostream& out) const {
    if (aut.empty() || pit.empty()) return;
    const auto print_rows = [&out](const pit_table& rows) {
        for (const auto& row : rows) {
            for (double p : row.second) out << p << ' ';
            out << std::endl;
        }
    };
    out << "%PITILDE: size(" << static_cast<unsigned>(pit.size()) << ")" << std::endl;
    out << "#PITILDE " << std::endl;
    print_rows(pit);
    out << "%CONNX: size(" << static_cast<unsigned>(aut.size()) << ")" << std::endl;
    out << "#CONNX " << std::endl;
    out << aut;
    if (Xpit.empty()) return;
    const auto xrow0 = Xpit.find(0);
    const std::size_t xsize = xrow0 == Xpit.end() ? 0 : xrow0->second.size();
    out << "%XPIT: Xsize(" << static_cast<unsigned>(xsize) << ")" << std::endl;
    out << "#XPIT " << std::endl;
    print_rows(Xpit);
}

std::ostream& operator<<(std::ostream& out, const aut_table& aut) {
    for (const auto& row : aut) {
        for (const auto& entry : row.second) out << entry.second << ' ';
        out << std::endl;
    }
    return out;
}

// The base is left hexadecimal on purpose: callers that print integers afterwards reset it.
std::ostream& operator<<(std::ostream& out, const PFSA& model) {
    for (const symbol& s : model.data) out << std::hex << s.value << ' ';
    return out;
}
