// Reads the inference parameters from the configuration file over their defaults.
#include "automata/gparam.h"

#include <utility>

#include "foundation/config.h"

// Delegation sets the defaults and EVALUATION_DEPTH first, so a key found in the file,
// EVALUATION_DEPTH included, overrides both.
gParam::gParam(std::string filename, unsigned evaluation_depth) : gParam(evaluation_depth) {
    const CONFIG config(std::move(filename));
    config.set(EPS_MIN_, "EPS_MIN_");
    config.set(EPS_MAX_, "EPS_MAX_");
    config.set(EPS_STEP_, "EPS_STEP_");
    config.set(ANN_TEST_LEN_, "ANN_TEST_LEN_");
    config.set(COL_PRINT, "COL_PRINT");
    config.set(EVALUATION_DEPTH, "EVALUATION_DEPTH");
    config.set(SYN_PREF_LENGTH_, "SYN_PREF_LENGTH_");
    config.set(LOOP_COUNT_SYNC_SEARCH_, "LOOP_COUNT_SYNC_SEARCH_");
    config.set(MIN_DEV_SYNC_SEARCH_, "MIN_DEV_SYNC_SEARCH_");
    config.set(EXTREMELY_SHORT_, "EXTREMELY_SHORT_");
    config.set(NUM_EACH, "NUM_EACH");
    config.set(MIN_STATE_SIZE, "MIN_STATE_SIZE");
    config.set(USE_GAMMA, "USE_GAMMA");
}

bool sweep_ends(double min, double max, double step) {
    // The loop ends once eps passes max; a min above max makes no pass and counts as ending.
    for (double eps = min; max >= eps;) {
        const double next = eps + step;
        // Fails when step is zero, negative, NaN or too small to move eps, such as 1e-20 added to
        // 0.001.
        if (!(next > eps)) return false;
        eps = next;
    }
    return true;
}

// A NaN bound fails this comparison.
bool sweep_yields_tolerance(const gParam& params) {
    return params.EPS_MAX_ >= params.EPS_MIN_ &&
           sweep_ends(params.EPS_MIN_, params.EPS_MAX_, params.EPS_STEP_);
}
