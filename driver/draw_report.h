// How a drawing ended, named on standard error: the one text per failed step that the
// tool's run and the plain drawings give.
#pragma once

#include <string>

#include "automata/pfsa.h"

// Names a failed drawing of stem + ".dot" on standard error; true when it was done.
bool report_drawing(PFSA::draw_status status, const std::string& stem);
