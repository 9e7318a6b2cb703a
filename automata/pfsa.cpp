// PFSA construction, random walks, copies and text forms (work in progress).
#include "automata/pfsa.h"

PFSA::PFSA() : current_state(0), alphabet_size(0), num_states(0) {}
PFSA::PFSA(pit_table pit_, aut_table aut_) : PFSA(std::move(pit_), std::move(aut_), 0, 0) {}
PFSA::PFSA(pit_table pit_, aut_table aut_, int start_state)
    : PFSA(std::move(pit_), std::move(aut_), start_state, 0) {}
PFSA::PFSA(pit_table pit_, aut_table aut_, int start_state, unsigned long)
    : pit(std::move(pit_)), aut(std::move(aut_)), current_state(start_state), alphabet_size(0),
      num_states(0) {}
PFSA::PFSA(std::string) : PFSA() {}
PFSA::PFSA(const PFSA& o)
    : pit(o.pit), Xpit(o.Xpit), aut(o.aut), current_state(o.current_state), alphabet_size(0),
      num_states(0) {}
PFSA& PFSA::operator=(const PFSA& o) {
    if (this != &o) {
        pit = o.pit;
        Xpit = o.Xpit;
        aut = o.aut;
        current_state = o.current_state;
    }
    return *this;
}
Symbolic_string_ PFSA::gen_data(unsigned long n) {
    return Symbolic_string_(std::vector<symbol>(n), 0);
}
void PFSA::mc_print(std::ostream&) {}
std::ostream& operator<<(std::ostream& out, aut_table&) { return out; }
std::ostream& operator<<(std::ostream& out, PFSA&) { return out; }
