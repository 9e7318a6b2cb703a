// The checks that refuse, before any output is opened, a request the run cannot honour, and
// the notices of settings taken otherwise than the command line reads; each one line on
// standard error naming the option or key, its value and what is wrong.
#pragma once

#include <cstddef>
#include <string>

#include "automata/gparam.h"
#include "driver/options.h"
#include "driver/run.h"

// Reads the usage's own spelling "continous" as "continuous" and refuses any data type
// other than continuous and symbolic; false after the message.
bool data_type_accepted(driver_settings& settings);

// Refuses a tolerance that is no finite number of 0 or more, repeats below 1, an empty delay
// range, a data length of 0, a sweep that visits no tolerance, a -g or -A that is not a
// number, and -S with -j; false after a message for each.
bool settings_accepted(const po::variables_map& vm, const driver_settings& settings,
                       const gParam& params);

// Names a key that replaced a different option value (DATA_TYPE, DATA_LENGTH,
// EVALUATION_DEPTH), -d where -B or -E replaces it, and a gamma file no table is written to.
void note_replaced_settings(const po::variables_map& vm, const driver_settings& settings,
                            const gParam& params);

// Names the key file's selector replacing a different -k; call once the key file is read.
void note_replaced_selector(const po::variables_map& vm, const driver_settings& settings);

// Refuses a faulty selector or one that selects no pair; the message counts the kept series
// (of `in_data` in the data file), since dropped series shift the indices.
bool selection_accepted(const po::variables_map& vm, const driver_settings& settings,
                        const key_map& keymap, std::size_t kept, std::size_t in_data);

// Names, with -j, a direction between the two series that the selection leaves out: the
// scalar direction value counts its gammas as 0.
void note_scalar_direction_gaps(const po::variables_map& vm, const driver_settings& settings,
                                const key_map& keymap);

// Refuses a GSL_RNG_TYPE the library lacks (it would abort at the first generator), and
// names GSL_RNG_SEED, which no generator keeps.
bool random_source_accepted();

// Names, just before the run, the model-file options that no model file (or, for -w, no
// drawing) uses, and a run that writes and prints no result.
void note_unkept_results(const po::variables_map& vm, const driver_settings& settings);
