// How a drawing ended, named on standard error: the one text per failed step that the
// tool's run gives.
#pragma once

#include <string>

#include "automata/pfsa.h"

// Names a failed drawing of stem + ".dot" on standard error as "the drawing 'STEM.dot'
// (OPTION)" (no option when empty), with the error left in errno by a dot file that could
// not be written; true when it was done.
bool report_drawing(PFSA::draw_status status, const std::string& stem,
                    const std::string& option = "");
