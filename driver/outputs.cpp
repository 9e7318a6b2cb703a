// Gamma table, result log, scalar direction value, drawings and model files.
#include "driver/outputs.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "foundation/scc_util.h"
#include "foundation/tool_messages.h"

std::string series_label(std::uint32_t i, const std::vector<std::string>& names) {
    return i < names.size() ? names[i] : std::to_string(i);
}

namespace {

nlohmann::json series_json(std::uint32_t i, const std::vector<std::string>& names) {
    if (i < names.size()) return names[i];
    return i;
}

// One output lost on standard output: "the gamma table", or a plural "the record lines".
struct loss {
    std::string what;
    bool plural;
};

// What the run lost on standard output, in the order it was lost; named once at its end.
std::vector<loss>& standard_output_losses() {
    static std::vector<loss> losses;
    return losses;
}

void note_lost(const std::string& what, bool plural = false) {
    std::vector<loss>& losses = standard_output_losses();
    for (const loss& l : losses)
        if (l.what == what) return;
    losses.push_back({what, plural});
}

bool standard_output_failing() { return !std::cout || SCC_UTIL__::standard_output_failed(); }

// Flushes standard output; false when it failed, now or before.
bool standard_output_flushed() {
    std::cout.flush();
    std::fflush(stdout);
    return !standard_output_failing();
}

// Writes `what` to standard output through `write`, unless it failed before: once a write
// to it failed nothing more is written there. False (the loss noted) when `what` is lost.
template <class Writer>
bool to_standard_output(const std::string& what, Writer write) {
    if (!standard_output_failing()) {
        write(std::cout);
        if (standard_output_flushed()) return true;
    }
    note_lost(what);
    return false;
}

// When standard output failed, what of the loop's progress bar and record lines came after.
bool loop_output_kept(const run_settings& s) {
    if (standard_output_flushed()) return true;
    if (s.progress_bar) note_lost("the progress bar");
    if (s.verbose || s.concurrent_print) note_lost("the record lines", true);
    return false;
}

// "a was", "a and b were", "a, b and c were".
std::string listed(const std::vector<loss>& items) {
    std::vector<std::string> names;
    for (const loss& l : items) names.push_back(l.what);
    return tool_messages::joined(names) +
           (items.size() > 1 || items.front().plural ? " were" : " was");
}

// True when standard output is a pipe or socket whose reader has gone.
bool standard_output_closed() {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// "-g 2 and -A 0.1": the thresholds a model file must pass.
std::string model_thresholds(const run_settings& s) {
    std::ostringstream text;
    text << "-g " << s.gamma_min << " and -A " << s.ann_max;
    return text.str();
}

// True when `label` was written whole; else false, named with `error`.
bool written(const std::string& label, int error) {
    if (error != 0) tool_messages::notice("could not write " + label + ": " + output_fault(error));
    return error == 0;
}

// Hands the planned file to `write` and puts it in place; false (reported) when it failed.
template <class Writer>
bool write_planned(planned_output& o, Writer write) {
    o.file->write(write);
    return written(o.label(), o.file->commit());
}

bool output_gamma_table(const record_list& records, const key_map& keymap, output_plan& plan) {
    const auto write = [&](std::ostream& out) { write_gamma_table(out, records, keymap); };
    if (!plan.gamma_file) return to_standard_output("the gamma table", write);
    return write_planned(*plan.gamma_file, write);
}

bool output_drawings(record_list& records, const std::vector<std::string>& names,
                     const output_plan& plan) {
    bool all = true;
    const drawing_style& style = plan.records.style;
    for (RECORD__& r : records) {
        const std::string stem = plan.records.stem(r.src, r.tgt, r.delay, names);
        if (!report_drawing(r.model.drawGraphX(stem, style, ""), stem, plan.records.option))
            all = false;
    }
    return all;
}

// The JSON model document of the chosen records, or nothing (named) when memory ran out.
std::optional<std::string> json_models_document(const std::vector<const RECORD__*>& chosen,
                                                const std::vector<std::string>& names,
                                                const planned_output& file) {
    try {
        // An empty object rather than null, so that every reader of the file takes it.
        nlohmann::json root = nlohmann::json::object();
        for (const RECORD__* r : chosen)
            root[record_outputs::json_member(r->src, r->tgt, r->delay, names)] =
                json_model(*r, names);
        return json_document(root);
    } catch (const std::bad_alloc&) {
        written(file.label(), ENOMEM);
    } catch (const std::length_error&) {
        written(file.label(), ENOMEM);
    }
    return std::nullopt;
}

}  // namespace

void write_gamma_table(std::ostream& out, const record_list& records, const key_map& keymap) {
    std::map<std::uint32_t, std::map<std::uint32_t, std::map<std::uint32_t, double>>> table;
    for (const RECORD__& r : records) table[r.src][r.tgt][r.delay] = r.gamma;
    for (const auto& [target, sources] : keymap) {
        for (unsigned source : sources) {
            auto by_source = table.find(source);
            if (by_source != table.end()) {
                auto row = by_source->second.find(target);
                if (row != by_source->second.end())
                    for (const auto& delay_gamma : row->second) out << delay_gamma.second << ' ';
            }
            out << '\n';
        }
    }
}

void write_result_log(std::ostream& out, const record_list& records) {
    for (const RECORD__& r : records) out << r << '\n';
}

double binaryproc_(std::vector<RECORD__>& records, double threshold, unsigned int beg,
                   unsigned int end) {
    std::map<std::uint32_t, std::map<std::uint32_t, double>> direction;
    for (const RECORD__& r : records)
        if (r.gamma > threshold) direction[r.delay][r.src] = r.gamma;
    double result = 0.0;
    if (beg > end) return result;
    // Delays without any entry add 0 − 0, so only the delays present are visited.
    auto gamma_of = [](const std::map<std::uint32_t, double>& by_source, std::uint32_t s) {
        auto it = by_source.find(s);
        return it == by_source.end() ? 0.0 : it->second;
    };
    for (auto it = direction.lower_bound(beg); it != direction.end() && it->first <= end; ++it)
        result = (gamma_of(it->second, 0) - gamma_of(it->second, 1)) + result;
    return result;
}

std::string name_suffix(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                        const std::vector<std::string>& names) {
    return "_" + series_label(src, names) + "_" + series_label(tgt, names) + "_DEL_" +
           std::to_string(delay);
}

std::vector<const RECORD__*> select_model_records(record_list& records, double gamma_min,
                                                  double ann_max, int max_files) {
    // A gamma that is not a number would break the ordering; such records never pass
    // the filter, so they go behind all others before sorting.
    auto numbered = std::partition(records.begin(), records.end(),
                                   [](const RECORD__& r) { return !std::isnan(r.gamma); });
    std::sort(records.begin(), numbered, record_comparator);
    std::vector<const RECORD__*> chosen;
    for (const RECORD__& r : records) {
        if (!(r.gamma > gamma_min && ann_max > r.ann_err)) continue;
        chosen.push_back(&r);
        if (max_files > 0 && chosen.size() == static_cast<std::size_t>(max_files)) break;
    }
    return chosen;
}

void write_text_model(std::ostream& out, const RECORD__& r, const std::vector<std::string>& names) {
    out << "#SEQNAME\n" << series_label(r.src, names) << "\n";
    out << "#SEQNAMEB\n" << series_label(r.tgt, names) << "\n";
    out << "#CONNX\n";
    out << r.model.aut;
    out << "\n#PITILDE\n";
    for (const auto& row : r.model.pit) {
        for (double p : row.second) out << p << ' ';
        out << '\n';
    }
    out << "\n#DELAY\n" << r.delay << "\n";
    out << "#ANNERR \n" << r.ann_err << "\n";
    out << "#MRGEPS \n" << r.mrg_eps << "\n";
    out << "#GAMMA \n" << r.gamma << "\n";
}

nlohmann::json json_model(const RECORD__& r, const std::vector<std::string>& names) {
    nlohmann::json aut = nlohmann::json::array();
    unsigned ordinal = 0;
    for (const auto& row : r.model.aut) {
        nlohmann::json next = nlohmann::json::array();
        for (const auto& entry : row.second) next.push_back(entry.second);
        aut.push_back({ordinal++, std::move(next)});
    }
    nlohmann::json pit = nlohmann::json::array();
    for (const auto& row : r.model.pit) pit.push_back({row.first, row.second});
    return {{"aut", std::move(aut)},
            {"delay", r.delay},
            {"gamma", r.gamma},
            {"pit", std::move(pit)},
            {"src", series_json(r.src, names)},
            {"tgt", series_json(r.tgt, names)}};
}

std::string json_key(const std::string& name) {
    // Plain ASCII is written and read back unchanged.
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return name;
    const std::string quoted =
        nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

std::string json_document(const nlohmann::json& root) {
    // Names come from a user file and need not be valid UTF-8; replacing bad bytes keeps
    // the document writable instead of aborting the run.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool output_model_files(record_list& records, const std::vector<std::string>& names,
                        const run_settings& settings, output_plan& plan) {
    const std::vector<const RECORD__*> chosen = select_model_records(
        records, settings.gamma_min, settings.ann_max, settings.max_model_files);
    // Model names were checked to be distinct before the run: no record replaces another.
    if (plan.json_models) {
        planned_output& file = *plan.json_models;
        const std::optional<std::string> document = json_models_document(chosen, names, file);
        if (!document) {
            file.file->discard();
            return false;
        }
        if (chosen.empty())
            tool_messages::notice("no model passed " + model_thresholds(settings) + ": " +
                                  file.path + " holds no model");
        return write_planned(file, [&](std::ostream& out) { out << *document; });
    }
    if (chosen.empty())
        tool_messages::notice("no model passed " + model_thresholds(settings) +
                              ": no model file written");
    bool all = true;
    for (const RECORD__* r : chosen) {
        const std::string path = plan.records.model_path(r->src, r->tgt, r->delay, names);
        const std::string label =
            tool_messages::file_label("model file", path, plan.records.option);
        all &= written(label, write_whole_file(path, label, [&](std::ostream& out) {
                           write_text_model(out, *r, names);
                       }));
    }
    return all;
}

bool write_outputs(record_list& records, const std::vector<std::string>& names,
                   const key_map& keymap, const run_settings& settings, output_plan& plan) {
    bool all = loop_output_kept(settings);
    if (settings.print_gamma) all &= output_gamma_table(records, keymap, plan);
    if (plan.log_file)
        all &= write_planned(*plan.log_file,
                             [&](std::ostream& out) { write_result_log(out, records); });
    if (settings.scalar_dir)
        all &= to_standard_output("the scalar direction value", [&](std::ostream& out) {
            out << binaryproc_(records, settings.gamma_min, settings.first_delay,
                               settings.last_delay);
        });
    if (plan.records.drawings) all &= output_drawings(records, names, plan);
    if (settings.produce_models) all &= output_model_files(records, names, settings, plan);
    return all;
}

bool standard_output_kept() {
    if (standard_output_flushed()) return true;
    std::vector<loss>& losses = standard_output_losses();
    if (losses.empty()) {
        tool_messages::notice("could not write standard output");
    } else {
        tool_messages::notice(std::string("standard output ") +
                              (standard_output_closed() ? "was closed" : "failed") + ": " +
                              listed(losses) + " not written to it");
        losses.clear();
    }
    return false;
}
