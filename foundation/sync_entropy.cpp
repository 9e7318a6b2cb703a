// Synchronising words and entropy rates of a symbol stream (in progress).
#include "foundation/symbolic_string.h"

void Symbolic_string_::getSync() {}

std::vector<symbol>& Symbolic_string_::getSync(double, unsigned) { return Sync; }

double Symbolic_string_::entropy() { return 0.0; }

double Symbolic_string_::entropy(unsigned, double, int) { return 0.0; }
