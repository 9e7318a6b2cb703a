// Gamma table, result log, scalar direction value, drawings and model files.
#include "driver/outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <utility>

#include "driver/draw_report.h"

std::string series_label(std::uint32_t i, const std::vector<std::string>& names) {
    return i < names.size() ? names[i] : std::to_string(i);
}

namespace {

nlohmann::json series_json(std::uint32_t i, const std::vector<std::string>& names) {
    if (i < names.size()) return names[i];
    return i;
}

void report_unwritten(const std::string& what, const std::string& path) {
    std::cerr << "vantrel: could not write " << what << ": " << path << std::endl;
}

// Flushes standard output after `what` was written to it; false (reported) when the
// stream failed. The state is cleared afterwards, so that a later output is judged on
// its own writes.
bool standard_output_written(const std::string& what) {
    std::cout.flush();
    if (std::cout) return true;
    report_unwritten(what, "standard output");
    std::cout.clear();
    std::clearerr(stdout);
    return false;
}

// "series 0 to 1 at delay 3": which record a model came from, by index, since records
// that share a model name share their series names.
std::string record_origin(const RECORD__& r) {
    return "series " + std::to_string(r.src) + " to " + std::to_string(r.tgt) + " at delay " +
           std::to_string(r.delay);
}

// The records written under one name (of a model file, a JSON member or a drawing); a
// later one replaces the earlier's output, and each replacement is named on standard error.
class name_claims {
public:
    name_claims(std::string what, std::string where)
        : what_(std::move(what)), where_(std::move(where)) {}

    // Notes that `r` is written as `name`; false when it replaces an earlier record.
    bool claim(const std::string& name, const RECORD__& r) {
        const auto [it, fresh] = owners_.emplace(name, &r);
        if (fresh) return true;
        std::cerr << "vantrel: replaced " << what_ << " " << name << where_ << ": "
                  << record_origin(r) << " overwrote " << record_origin(*it->second)
                  << " (same name)" << std::endl;
        it->second = &r;
        return false;
    }

private:
    std::string what_, where_;
    std::map<std::string, const RECORD__*> owners_;
};

// Opens `path` truncated and hands it to `write`; false (reported) when the file cannot
// be opened or written.
template <class Writer>
bool write_file(const std::string& what, const std::string& path, Writer write) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (out) {
        write(out);
        out.close();
        if (!out.fail()) return true;
    }
    report_unwritten(what, path);
    return false;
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
    // Delays without any entry add 0 − 0, which leaves the sum as it is, so only the
    // delays present are visited (a range up to the largest delay cannot wrap around).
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

std::string name_suffix(const RECORD__& r, const std::vector<std::string>& names) {
    return name_suffix(r.src, r.tgt, r.delay, names);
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
    const std::string quoted =
        nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

std::string json_document(const nlohmann::json& root) {
    // Names come from a user file and need not be valid UTF-8; replacing bad bytes keeps
    // the document writable instead of aborting the run.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool output_gamma_table(const record_list& records, const key_map& keymap,
                        const run_settings& settings) {
    if (settings.gamma_file.empty()) {
        write_gamma_table(std::cout, records, keymap);
        return standard_output_written("gamma table");
    }
    return write_file("gamma file", settings.gamma_file,
                      [&](std::ostream& out) { write_gamma_table(out, records, keymap); });
}

bool output_result_log(const record_list& records, const run_settings& settings) {
    return write_file("log file", settings.log_file,
                      [&](std::ostream& out) { write_result_log(out, records); });
}

bool output_drawings(record_list& records, const std::vector<std::string>& names,
                     const run_settings& settings) {
    bool all = true;
    name_claims drawings("drawing", "");
    for (RECORD__& r : records) {
        const std::string stem = settings.model_prefix + "model" + name_suffix(r, names);
        all &= drawings.claim(stem, r);
        if (!report_drawing(r.model.drawGraphX(stem, settings.dot_cfg_x, ""), stem)) all = false;
    }
    return all;
}

bool output_model_files(record_list& records, const std::vector<std::string>& names,
                        const run_settings& settings) {
    const std::vector<const RECORD__*> chosen = select_model_records(
        records, settings.gamma_min, settings.ann_max, settings.max_model_files);
    bool all = true;
    if (settings.json_models) {
        const std::string path = settings.model_prefix + "model.json";
        name_claims members("model", " in " + path);
        nlohmann::json root;
        for (const RECORD__* r : chosen) {
            const std::string key = json_key(name_suffix(*r, names) + ".mod");
            all &= members.claim(key, *r);
            root[key] = json_model(*r, names);
        }
        return write_file("model file", path,
                          [&](std::ostream& out) { out << json_document(root); }) &&
               all;
    }
    name_claims files("model", "");
    for (const RECORD__* r : chosen) {
        const std::string path = settings.model_prefix + "model" + name_suffix(*r, names) + ".mod";
        all &= files.claim(path, *r);
        all &= write_file("model file", path,
                          [&](std::ostream& out) { write_text_model(out, *r, names); });
    }
    return all;
}

bool write_outputs(record_list& records, const std::vector<std::string>& names,
                   const key_map& keymap, const run_settings& settings) {
    bool all = true;
    if (settings.print_gamma) all &= output_gamma_table(records, keymap, settings);
    if (settings.produce_log) all &= output_result_log(records, settings);
    if (settings.scalar_dir) {
        std::cout << binaryproc_(records, settings.gamma_min, settings.first_delay,
                                 settings.last_delay);
        all &= standard_output_written("scalar direction value");
    }
    if (settings.produce_graph) all &= output_drawings(records, names, settings);
    if (settings.produce_models) all &= output_model_files(records, names, settings);
    return all;
}
