// The texts that name a failed drawing.
#include "driver/draw_report.h"

#include <cerrno>
#include <string>

#include "driver/dot_graph.h"
#include "driver/output_file.h"
#include "foundation/tool_messages.h"

bool report_drawing(PFSA::draw_status status, const std::string& stem, const std::string& option) {
    // A dot file that could not be written left its error in errno: only frees, which keep
    // errno, come between.
    const int error = errno;
    const std::string drawing = "the drawing " + tool_messages::quoted(dot_file(stem)) +
                                (option.empty() ? "" : " (" + option + ")");
    switch (status) {
        case PFSA::draw_status::done:
            return true;
        case PFSA::draw_status::dot_not_written:
            tool_messages::notice("could not write " + drawing +
                                  (error != 0 ? ": " + output_fault(error) : ""));
            break;
        case PFSA::draw_status::layout_not_started:
            tool_messages::notice("could not render " + drawing +
                                  ": the layout program could not be started");
            break;
        case PFSA::draw_status::layout_failed:
            tool_messages::notice("could not render " + drawing + ": the layout program failed");
            break;
    }
    return false;
}
