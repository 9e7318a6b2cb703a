// The record line and the one global record ordering.
#include "driver/record.h"

// The single instance that select_model_records hands to std::sort, putting records in descending
// gamma order.
RECORD_comparator record_comparator;

void write_record_line(std::ostream& out, std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                       double gamma, double mrg_eps, double ann_err, std::size_t states) {
    out << src << ' ' << tgt << ' ' << delay << ' ' << gamma << ' ' << mrg_eps << ' ' << ann_err
        << ' ' << states << ' ';
}

std::ostream& operator<<(std::ostream& out, const RECORD__& r) {
    // The states field counts the entries of the model's aut table.
    write_record_line(out, r.src, r.tgt, r.delay, r.gamma, r.mrg_eps, r.ann_err,
                      r.model.aut.size());
    return out;
}
