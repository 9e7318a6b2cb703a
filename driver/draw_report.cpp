// The texts that name a failed drawing.
#include "driver/draw_report.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

bool report_drawing(PFSA::draw_status status, const std::string& stem) {
    // A dot file that could not be written left its error in errno: only frees, which keep
    // errno, come between.
    const int error = errno;
    switch (status) {
        case PFSA::draw_status::done:
            return true;
        case PFSA::draw_status::dot_not_written:
            std::cerr << "vantrel: could not write drawing: " << stem << ".dot"
                      << (error != 0 ? std::string(": ") + std::strerror(error) : "") << std::endl;
            break;
        case PFSA::draw_status::layout_not_started:
            std::cerr << "vantrel: could not render drawing: " << stem
                      << ".dot (layout program could not be started)" << std::endl;
            break;
        case PFSA::draw_status::layout_failed:
            std::cerr << "vantrel: could not render drawing: " << stem
                      << ".dot (layout program failed)" << std::endl;
            break;
    }
    return false;
}
