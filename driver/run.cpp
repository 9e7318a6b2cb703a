// The parallel inference loop and the ordered writing of the outputs.
#include "driver/run.h"
