// `morvane_multistream`: one automaton inferred from several symbol streams taken as
// samples of one process. Derivative counts are pooled over the streams, occurrence
// lists are kept per stream, so no word is counted across the border between two.
#pragma once

#include <cstdint>
#include <vector>

#include "automata/gparam.h"
#include "automata/morvane.h"
#include "foundation/symbolic_string.h"
#include "foundation/word_tables.h"

// The whole inference runs in the constructor; the results are `model`, `ann_err`
// (10000 without a selection) and `mrg_eps` (0 without a selection). The base members
// `seq` and `Datapin` stay empty.
class morvane_multistream : public morvane {
public:
    std::vector<std::vector<symbol>> seqs;  // the input streams, in the given order
    std::vector<Datapin_table> Datapins;    // one occurrence table per stream

    // Built-in parameters over 0 … k−1; selects by the plain norm of the first stream
    // matched against each candidate's inverted data. Without streams nothing is inferred.
    morvane_multistream(const std::vector<std::vector<symbol>>& streams, std::uint32_t k);
    // Parameters from `params`, the alphabet the largest of the streams'; selects by the
    // derivative distance with the word distances averaged per run.
    morvane_multistream(const std::vector<Symbolic_string_>& streams, gParam params);
    // Parameters from `params`, the alphabet the largest number of distinct symbols of
    // one stream; selects by the depth norm of the joined streams (EXTREMELY_SHORT_) or
    // the mean of the per-stream depth norms, matched against the inverted data.
    morvane_multistream(const std::vector<std::vector<symbol>>& streams, gParam params);

    // Pooled derivative: Phi[w] counts the symbol after each occurrence of w inside one
    // stream, over all streams.
    void getPhi(std::vector<symbol> w) override;
    // Pooled probability tables: each walk runs through all streams in order, the state
    // carried over from the end of one stream into the next.
    void getPit() override;

private:
    // getSync, getAut and getPit, from the derived object so the pooled rules apply.
    void infer_candidates();
};
