// The single-stream inference: the two constructors of `morvane` that infer an
// automaton of one symbol stream, whose states are classes of histories after which
// the stream's own next symbol has (within a tolerance) the same distribution.
#include <utility>

#include "automata/candidate_selection.h"
#include "automata/morvane.h"

namespace cs = candidate_selection;

// Built-in parameters; selects, among the candidates of at least two states, the one
// whose generated data, inverted and matched against the stream, leave the lowest
// depth norm. Per candidate: one sample of 10000 letters, one inversion and one norm.
morvane::morvane(const std::vector<symbol>& letters, std::uint32_t k) : seq(letters) {
    cs::use_builtin_parameters(*this, k);
    Sync = getSync();
    getAut();
    getPit();
    const Symbolic_string_ stream(letters);
    cs::select_lowest(
        *this, [this](std::size_t i) { return Aut[i].size() >= 2; },
        [&](PFSA& g) {
            return cs::annihilation_depth_norm(stream, g.gen_data(ANN_TEST_LEN_), EVALUATION_DEPTH);
        });
}

// Parameters from `params`; selects the candidate whose generated data best reproduce
// the stream's derivatives, the word distances summed per run.
morvane::morvane(Symbolic_string_ stream, gParam params) : seq(std::move(stream.seq)) {
    cs::copy_parameters(*this, params);
    alphabet_size = stream.alphabet_size;
    mrg_eps = 0.0;
    Sync = getSync();
    no_model = false;
    ann_err = cs::no_selection;
    getAut();
    getPit();
    cs::select_by_derivatives(*this, params, cs::run_total::summed);
}
