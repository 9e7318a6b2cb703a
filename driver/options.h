// The driver's settings and where they come from: built-in values, the 32 command-line
// options, the configuration file, the options applied after it, and the version banner.
#pragma once

#include <boost/program_options.hpp>
#include <string>
#include <vector>

#include "automata/gparam.h"
#include "driver/config_keys.h"
#include "driver/run.h"

namespace po = boost::program_options;

// Printed when the tool is started without any argument.
extern const std::string EMPTY_ARG_MESSAGE;

// The version banner: its first line and the lines printed after it.
struct _VERSION_ {
    std::string banner;
    std::vector<std::string> lines;
    _VERSION_();
};

// Every setting of one run, holding its built-in value until an option or key changes it.
struct driver_settings {
    std::string config_file = "g_config.cfg";  // option configfile
    std::string data_file = "data1.txt";       // option datafile
    std::string data_type = "continuous";      // option datatype, then key DATA_TYPE
    unsigned data_length = 100000000;          // option data_length, then key DATA_LENGTH
    std::string data_dir = "across";           // key DATA_DIR: orientation of the data file
    std::vector<double> partition;             // key PARTITION, then option partition
    std::string partition_file;                // option partitionfile
    std::string name_file;                     // option namefile
    std::string selector = ":";                // option key, then the key file
    std::string key_file;                      // option keyfile
    bool use_derivative = false;               // option use_derivative
    int repeats = 25;                          // key NUM_EACH
    double tolerance = -1.0;                   // option eps
    unsigned evaluation_depth = 5;             // option evaldepth (key EVALUATION_DEPTH wins)
    bool include_self = false;                 // option include-self
    run_settings run;                          // settings of the loop and the outputs
    gParam parameters{5};                      // the inference parameters' keys' values
    keyed_file configuration;                  // the configuration file as read
    configuration_check configuration_found;   // what its read found
};

// Extra style parser: leading numbers become nameless values, so that an option can take a
// negative number ("--eps -1").
std::vector<po::option> ignore_numbers(std::vector<std::string>& tokens);

// The 32 options under the caption "Usage: "; the bound ones store into `settings`.
po::options_description option_table(driver_settings& settings);

// True when the option's value names a file: an empty value is refused then.
bool names_a_file(const po::option_description& option);

// Parses the command line into `vm` and notifies the bound options; on an error prints it and
// the usage, names it on standard error and returns false.
bool parse_command_line(int argc, const char* const argv[], const po::options_description& table,
                        po::variables_map& vm);

// True when the option was given and its value stored (a failed conversion counts as absent).
bool given(const po::variables_map& vm, const std::string& name);

// Reads the configuration file once into the settings and the inference parameters.
void read_configuration_keys(driver_settings& settings);

// The configuration file name from configfile, then its keys, then the late options.
void configure(const po::variables_map& vm, driver_settings& settings);

// The inference parameters: the file's, then the tolerance and the repeats of the options.
gParam inference_parameters(const po::variables_map& vm, const driver_settings& settings);
