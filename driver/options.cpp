// Command-line options and their precedence: bound options are stored first, the
// configuration file's keys replace them, and the other options are applied after the file.
#include "driver/options.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>
#include <climits>
#include <iostream>

#include "foundation/tool_messages.h"

const std::string EMPTY_ARG_MESSAGE = "Exiting. Type -h or --help for usage";

_VERSION_::_VERSION_()
    : banner("Vantrel v1.7: directional analysis of multivariate time series"),
      lines{"Crossed probabilistic automata for every selected pair of series and delay",
            "Type -h or --help for usage"} {}

namespace {

// A token is a number when the whole of it converts to a double; a trailing sign or
// exponent mark never does.
bool is_number(const std::string& token) {
    if (token.empty()) return false;
    const char last = token.back();
    if (last == '+' || last == '-' || last == 'e' || last == 'E') return false;
    double value;
    return boost::conversion::try_lexical_convert(token, value);
}

// An unsigned option value: a leading minus sign (which the library wraps round) and a value
// above `maximum` fail as any malformed value does.
class unsigned_value : public po::typed_value<unsigned> {
public:
    unsigned_value(unsigned* store, unsigned maximum)
        : po::typed_value<unsigned>(store), maximum_(maximum) {}

    void xparse(boost::any& value_store, const std::vector<std::string>& tokens) const override {
        for (const std::string& token : tokens)
            if (!token.empty() && token.front() == '-') throw po::invalid_option_value(token);
        po::typed_value<unsigned>::xparse(value_store, tokens);
        if (boost::any_cast<unsigned>(value_store) > maximum_)
            throw po::invalid_option_value(tokens.front());
    }

private:
    unsigned maximum_;
};

// The option library takes ownership of the value semantic, as with po::value.
po::value_semantic* unsigned_option(unsigned* store = nullptr, unsigned maximum = UINT_MAX) {
    return new unsigned_value(store, maximum);
}

// A double option value: a token naming a number other than 0 that reads as 0 (for the
// tolerance, "keep the configuration's sweep") fails as any malformed value does.
class double_value : public po::typed_value<double> {
public:
    explicit double_value(double* store) : po::typed_value<double>(store) {}

    void xparse(boost::any& value_store, const std::vector<std::string>& tokens) const override {
        po::typed_value<double>::xparse(value_store, tokens);
        if (boost::any_cast<double>(value_store) == 0.0 && names_nonzero(tokens.front()))
            throw po::invalid_option_value(tokens.front());
    }

private:
    // True when a digit other than 0 stands before the exponent.
    static bool names_nonzero(const std::string& token) {
        for (const char c : token) {
            if (c == 'e' || c == 'E') break;
            if (c >= '1' && c <= '9') return true;
        }
        return false;
    }
};

po::value_semantic* double_option(double* store = nullptr) { return new double_value(store); }

// The value of an option that names a file: an empty one is refused.
class file_name_value : public po::typed_value<std::string> {
public:
    explicit file_name_value(std::string* store) : po::typed_value<std::string>(store) {}
};

po::value_semantic* file_name_option(std::string* store = nullptr) {
    return new file_name_value(store);
}

// The parser leaves the words that no option took as options without a name ("mine.dat"
// without -f, a second value after a single-valued option).
void refuse_words_no_option_takes(const po::parsed_options& parsed) {
    const std::vector<std::string> words =
        po::collect_unrecognized(parsed.options, po::include_positional);
    if (words.empty()) return;
    std::vector<std::string> quoted;
    for (const std::string& word : words) quoted.push_back(tool_messages::quoted(word));
    throw po::error(std::string(words.size() == 1 ? "no option takes the word "
                                                  : "no option takes the words ") +
                    tool_messages::joined(quoted) +
                    "; every value follows its own option, as in -f FILE");
}

// The option a token starts when the token is one dash and a long option's name, with
// or without "=VALUE" ("-logfile=x.log"); null for any other token.
const po::option_description* single_dash_long_name(const std::string& token,
                                                    const po::options_description& table) {
    if (token.size() < 3 || token[0] != '-' || token[1] == '-') return nullptr;
    const std::string name = token.substr(1, token.find('=') - 1);
    for (const auto& option : table.options())
        if (option->long_name() == name) return option.get();
    return nullptr;
}

// A value glued to a short option is taken whole ("-Ygamma.txt"), so "-l=out.log" would name
// "=out.log" and "-logfile=x.log" "ogfile=x.log": refused. A value in the next token is kept.
void refuse_glued_mistakes(const po::parsed_options& parsed, const po::options_description& table) {
    for (const po::option& option : parsed.options) {
        if (option.string_key.empty() || option.original_tokens.size() != 1 ||
            option.value.size() != 1)
            continue;
        const std::string& token = option.original_tokens.front();
        if (token.size() < 2 || token[0] != '-' || token[1] == '-') continue;
        if (single_dash_long_name(token, table)) throw po::error(token + ": write -" + token);
        const std::string& value = option.value.front();
        if (value.empty() || value.front() != '=') continue;
        const po::option_description& described = table.find(option.string_key, false);
        const std::string meant = value.size() > 1 ? value.substr(1) : "VALUE";
        throw po::error(
            token + ": write " +
            described.canonical_display_name(po::command_line_style::allow_dash_for_short) + " " +
            meant + " or --" + described.long_name() + "=" + meant);
    }
}

// Options declared with a file name value take no empty one: it names no file.
void refuse_empty_file_names(const po::options_description& table, const po::variables_map& vm) {
    for (const auto& option : table.options()) {
        if (!names_a_file(*option)) continue;
        const std::string& name = option->long_name();
        if (given(vm, name) && vm[name].as<std::string>().empty())
            throw po::error(
                option->canonical_display_name(po::command_line_style::allow_dash_for_short) + " " +
                tool_messages::quoted("") + ": expected a file name");
    }
}

}  // namespace

std::vector<po::option> ignore_numbers(std::vector<std::string>& tokens) {
    std::vector<po::option> result;
    int position = 0;
    while (!tokens.empty() && is_number(tokens.front())) {
        po::option value;
        value.position_key = position++;
        value.value.push_back(tokens.front());
        value.original_tokens.push_back(tokens.front());
        result.push_back(value);
        tokens.erase(tokens.begin());
    }
    return result;
}

po::options_description option_table(driver_settings& s) {
    po::options_description table("Usage: ", 80, 40);
    run_settings& r = s.run;
    // One option per entry, in the order of the listing.
    // clang-format off
    table.add_options()
        ("help,h", "print help message.")
        ("version,V", "print version number")
        ("datafile,f", file_name_option(), "datafile")
        ("configfile,c", file_name_option(), "configfile")
        ("datatype,T", po::value<std::string>(&s.data_type), "data type: continous or symbolic")
        ("logfile,l", file_name_option(), "filename to log results")
        ("gammafile,Y", file_name_option(&r.gamma_file), "filename to log delay gamma pairs")
        ("printgamma,y", po::value<bool>(&r.print_gamma), "print delay gamma pairs")
        ("scalardir,j", "produce a scalar directional value, only if #variables is two")
        ("namefile,N", file_name_option(), "names for variables in column")
        ("key,k", po::value<std::string>(), "selector string e.g. \"2 3 : 4 | :5|4:\"")
        ("keyfile,K", file_name_option(), "selector string in file []")
        ("modelname_prefix,w", po::value<std::string>(),
         "model name prefix, directories must exist []")
        ("partition,p", po::value<std::vector<double>>()->multitoken(), "partition (common)")
        ("partitionfile,P", file_name_option(),
         "variable quantization specification in file []")
        ("eps,e", double_option(), "epsilon")
        ("annmax,A", double_option(&r.ann_max), "annihilation error max [0.1]")
        ("gammamin,g", double_option(), "minimum value of gamma to write modelfiles")
        ("maxmodelfiles,G", po::value<int>(),
         "maximum number of modelfiles to be written [0:any number]")
        ("data_length,L", unsigned_option(&s.data_length),
         "maximum length of data read [100000000]")
        ("use_derivative,u", po::value<bool>(&s.use_derivative),
         "use derivative reading continuous data [false]")
        ("delay,d", unsigned_option(), "delay")
        ("delay-beg,B", unsigned_option(), "specify minimum delay")
        ("delay-end,E", unsigned_option(), "specify maximum delay")
        // The repeats are a signed count in the inference.
        ("num,n", unsigned_option(nullptr, INT_MAX), "number of repeats")
        ("verbose,v", po::value<bool>(), "verbose output")
        ("evaldepth,b", unsigned_option(&s.evaluation_depth),
         "evaluation depth for plinder validation [5]")
        ("printstatus,q", "no status output")
        ("graph,a", "draw XPFSA with dot")
        ("models,m", "write model files")
        ("jsonmodels,J", po::value<bool>(&r.json_models),
         "choose model file format [true: JSON, default: true] ")
        ("include-self,S", "infer self model");
    // clang-format on
    return table;
}

bool names_a_file(const po::option_description& option) {
    return dynamic_cast<const file_name_value*>(option.semantic().get()) != nullptr;
}

bool parse_command_line(int argc, const char* const argv[], const po::options_description& table,
                        po::variables_map& vm) {
    try {
        const po::parsed_options parsed = po::command_line_parser(argc, argv)
                                              .options(table)
                                              .extra_style_parser(&ignore_numbers)
                                              .run();
        refuse_glued_mistakes(parsed, table);
        refuse_words_no_option_takes(parsed);
        po::store(parsed, vm);
        refuse_empty_file_names(table, vm);
        po::notify(vm);
        return true;
    } catch (const po::error& e) {
        std::cout << std::endl << e.what() << std::endl << table << std::endl;
        tool_messages::refusal(e.what());
        return false;
    }
}

bool given(const po::variables_map& vm, const std::string& name) {
    const auto it = vm.find(name);
    return it != vm.end() && !it->second.empty();
}

void read_configuration_keys(driver_settings& s) {
    s.parameters = gParam(s.evaluation_depth);
    s.configuration = read_keyed_file(s.config_file);
    s.configuration_found = check_configuration_lines(s.config_file, s.configuration, s);
}

void apply_late_options(const po::variables_map& vm, driver_settings& s) {
    run_settings& r = s.run;
    auto text = [&](const char* name) { return vm[name].as<std::string>(); };
    auto number = [&](const char* name) { return vm[name].as<unsigned>(); };
    if (given(vm, "datafile")) s.data_file = text("datafile");
    if (given(vm, "namefile")) s.name_file = text("namefile");
    if (given(vm, "logfile")) {
        r.log_file = text("logfile");
        r.produce_log = true;
    }
    if (given(vm, "key")) s.selector = text("key");
    if (given(vm, "keyfile")) s.key_file = text("keyfile");
    s.tolerance = given(vm, "eps") ? vm["eps"].as<double>() : -1.0;
    if (given(vm, "scalardir")) r.scalar_dir = true;
    if (given(vm, "printstatus")) r.progress_bar = false;
    if (given(vm, "delay")) r.first_delay = r.last_delay = number("delay");
    if (given(vm, "delay-beg")) r.first_delay = number("delay-beg");
    if (given(vm, "delay-end")) r.last_delay = number("delay-end");
    if (given(vm, "verbose")) r.verbose = vm["verbose"].as<bool>();
    if (given(vm, "graph")) r.produce_graph = true;
    if (given(vm, "models")) r.produce_models = true;
    if (given(vm, "include-self")) s.include_self = true;
    if (given(vm, "partition")) s.partition = vm["partition"].as<std::vector<double>>();
    r.gamma_min = given(vm, "gammamin") ? vm["gammamin"].as<double>() : 0.0;
    r.max_model_files = given(vm, "maxmodelfiles") ? vm["maxmodelfiles"].as<int>() : 0;
    if (given(vm, "modelname_prefix")) r.model_prefix = text("modelname_prefix");
}

void configure(const po::variables_map& vm, driver_settings& s) {
    if (given(vm, "configfile")) s.config_file = vm["configfile"].as<std::string>();
    read_configuration_keys(s);
    apply_late_options(vm, s);
}

gParam inference_parameters(const po::variables_map& vm, const driver_settings& s) {
    gParam params = s.parameters;
    if (s.tolerance > 0.0) params.EPS_MIN_ = params.EPS_MAX_ = s.tolerance;
    params.NUM_EACH = s.repeats;
    if (given(vm, "num")) params.NUM_EACH = static_cast<int>(vm["num"].as<unsigned>());
    return params;
}
