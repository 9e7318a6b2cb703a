// `gParam`: the thirteen tuning values of one inference, each member named as its
// configuration key, read once from the configuration file and then passed by value.
#pragma once

#include <cstdint>
#include <string>

class gParam {
public:
    double MIN_DEV_SYNC_SEARCH_ = 0.001;        // acceptance threshold of the sync-word search
    std::uint32_t LOOP_COUNT_SYNC_SEARCH_ = 1;  // kept for the inference; no algorithm reads it
    std::uint32_t SYN_PREF_LENGTH_ = 4;         // number of words the sync-word search tries
    double EPS_MIN_ = 0.001;                    // first tolerance of the candidate sweep
    double EPS_MAX_ = 0.05;                     // last tolerance of the sweep (inclusive)
    double EPS_STEP_ = 0.001;                   // increment of the sweep
    std::uint32_t ANN_TEST_LEN_ = 100000;       // length of the data generated from a candidate
    bool COL_PRINT = true;                      // console colouring on
    std::uint32_t EVALUATION_DEPTH = 0;         // depth of the annihilation norm
    bool EXTREMELY_SHORT_ = true;               // multi-stream scoring over all streams joined
    int NUM_EACH = 1;                           // runs of the randomised scoring per candidate
    int MIN_STATE_SIZE = 0;                     // fewest states a candidate needs
    bool USE_GAMMA = true;                      // score with gamma (else mean state entropy)

    // Defaults, `EVALUATION_DEPTH` := `evaluation_depth`, then every key found in `filename`.
    gParam(std::string filename, unsigned evaluation_depth);
    // Defaults and `EVALUATION_DEPTH` := `evaluation_depth`, for values read elsewhere.
    explicit gParam(unsigned evaluation_depth) : EVALUATION_DEPTH(evaluation_depth) {}
};

// Whether the tolerance sweep from `min` to `max` by `step` ends: a step that is not
// positive, or too small to change the running value, would repeat one tolerance forever.
bool sweep_ends(double min, double max, double step);

// Whether the sweep of `params` visits at least one tolerance and ends.
bool sweep_yields_tolerance(const gParam& params);
