// The parallel inference loop and the ordered writing of the outputs.
#include "driver/run.h"

int run_inference(const series_list&, const std::vector<std::string>&, const key_map&, gParam,
                  const run_settings&) {
    return 0;
}
