// The outputs written from the record list after the parallel loop: gamma table,
// result log, scalar direction value (`binaryproc_`), drawings and model files (text
// or JSON), each where the run's output plan puts it. A file that cannot be written loses
// only its own output and is named on standard error, with the system's reason; once
// standard output fails nothing more is written to it, and what it lost is named once at
// the end. The writers then return false.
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

// Sum over the delays beg … end of gamma(0 → x) − gamma(1 → x), counting only records
// whose gamma exceeds the threshold; a later record replaces an earlier one of the
// same delay and source.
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

// The text model file of one record: names or indices, "#CONNX" rows, "#PITILDE" rows,
// delay, annihilation error, tolerance and gamma.
void write_text_model(std::ostream& out, const RECORD__& r, const std::vector<std::string>& names);

// The JSON member of one record: "aut", "delay", "gamma", "pit", "src", "tgt".
nlohmann::json json_model(const RECORD__& r, const std::vector<std::string>& names);

// The member key a model name becomes in the JSON document: invalid UTF-8 replaced as the
// document's writer replaces it, so names alike once written are alike here too.
std::string json_key(const std::string& name);

// The whole JSON model document: compact, sorted keys, invalid UTF-8 replaced, line end.
std::string json_document(const nlohmann::json& root);

// ---- the files of a run ----

// The text model files or the JSON model file of the selected records, as `plan` names
// them. With no record passing, the JSON file holds an empty object and stderr names the
// thresholds. Memory that runs out while the document is made loses the file, not the run.
bool output_model_files(record_list& records, const std::vector<std::string>& names,
                        const run_settings& settings, output_plan& plan);

// Writes every output the settings ask for, in order, as `plan` names them, each whole or not
// at all; true when all were written, also what the loop wrote to standard output.
bool write_outputs(record_list& records, const std::vector<std::string>& names,
                   const key_map& keymap, const run_settings& settings, output_plan& plan);

// Flushes standard output; when a write to it failed, names once on standard error what
// was lost there ("standard output was closed: the gamma table was not written to it")
// and returns false.
bool standard_output_kept();
