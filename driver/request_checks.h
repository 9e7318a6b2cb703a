// The checks that refuse, before any output is opened, a request the run cannot honour, and
// the notices of settings taken otherwise than the command line reads.
#pragma once

#include <cstddef>
#include <string>

#include "automata/gparam.h"
#include "driver/options.h"
#include "driver/run.h"

// Reads "continous" as "continuous" and refuses any other than continuous and symbolic.
bool data_type_accepted(driver_settings& settings);

// Refuses settings the run cannot use; false after a message for each.
bool settings_accepted(const po::variables_map& vm, const driver_settings& settings,
                       const gParam& params);

// Names a key or option that replaced a different option value, and an unused gamma file.
void note_replaced_settings(const po::variables_map& vm, const driver_settings& settings,
                            const gParam& params);

// Names the key file's selector replacing a different -k; call once the key file is read.
void note_replaced_selector(const po::variables_map& vm, const driver_settings& settings);

// Refuses a faulty selector or one that selects no pair, counting the kept series.
bool selection_accepted(const po::variables_map& vm, const driver_settings& settings,
                        const key_map& keymap, std::size_t kept, std::size_t in_data);

// Names, with -j, a direction between the two series that the selection leaves out.
void note_scalar_direction_gaps(const po::variables_map& vm, const driver_settings& settings,
                                const key_map& keymap);

// Refuses a generator type the library lacks, and names a seed no generator keeps.
bool random_source_accepted();

// Names the model-file options that nothing uses, and a run that keeps no result.
void note_unkept_results(const po::variables_map& vm, const driver_settings& settings);
