// The outputs written from the record list after the loop, where the plan puts them: a file
// not written loses only its output, named; what standard output lost is named at the end.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "driver/output_paths.h"
#include "driver/record.h"
#include "driver/run.h"

using record_list = std::vector<RECORD__>;

// ---- gamma table, result log, scalar direction ----

// One row per selected pair in keymap order: the pair's gammas by ascending delay, each
// followed by a blank, then a line end.
void write_gamma_table(std::ostream& out, const record_list& records, const key_map& keymap);

// One record line and a line end per record, in list order.
void write_result_log(std::ostream& out, const record_list& records);

// Sum over the delays beg … end of gamma(0 → x) − gamma(1 → x) above the threshold; a later
// record replaces an earlier one of the same delay and source.
double binaryproc_(std::vector<RECORD__>& records, double threshold, unsigned int beg,
                   unsigned int end);

// ---- model files and drawings ----

// Name of kept series i, or its index when names are not used.
std::string series_label(std::uint32_t i, const std::vector<std::string>& names);

// "_" src "_" tgt "_DEL_" delay, with names when `names` is not empty, else indices.
std::string name_suffix(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                        const std::vector<std::string>& names);

// Sorts by descending gamma and returns the records that pass the model-file filters
// (gamma > gamma_min, ann_err < ann_max), at most max_files of them when it is > 0.
std::vector<const RECORD__*> select_model_records(record_list& records, double gamma_min,
                                                  double ann_max, int max_files);

// The text model file of one record.
void write_text_model(std::ostream& out, const RECORD__& r, const std::vector<std::string>& names);

// The JSON member of one record: "aut", "delay", "gamma", "pit", "src", "tgt".
nlohmann::json json_model(const RECORD__& r, const std::vector<std::string>& names);

// The member key a model name becomes in the JSON document, invalid UTF-8 replaced.
std::string json_key(const std::string& name);

// The whole JSON model document: compact, sorted keys, invalid UTF-8 replaced, line end.
std::string json_document(const nlohmann::json& root);

// ---- the files of a run ----

// The text model files or the JSON model file of the selected records, as `plan` names them.
bool output_model_files(record_list& records, const std::vector<std::string>& names,
                        const run_settings& settings, output_plan& plan);

// Writes every output the settings ask for, in order; true when all were written.
bool write_outputs(record_list& records, const std::vector<std::string>& names,
                   const key_map& keymap, const run_settings& settings, output_plan& plan);

// Flushes standard output; when a write to it failed, names once what was lost there and
// returns false.
bool standard_output_kept();
