// Command-line options and their precedence: bound options are stored first, the
// configuration file's keys replace them, and the other options are applied after the file.
#include "driver/options.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>
#include <climits>
#include <functional>
#include <iostream>
#include <optional>
#include <type_traits>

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

// An option value that `refused` turns down fails as any malformed value does: each token
// is shown to it before it converts, with no value, and the first with its value after.
template <class T>
class checked_value : public po::typed_value<T> {
public:
    using check = std::function<bool(const std::string& token, std::optional<T> value)>;
    checked_value(T* store, check refused) : po::typed_value<T>(store), refused_(refused) {}

    void xparse(boost::any& value_store, const std::vector<std::string>& tokens) const override {
        for (const std::string& token : tokens)
            if (refused_(token, std::nullopt)) throw po::invalid_option_value(token);
        po::typed_value<T>::xparse(value_store, tokens);
        if (refused_(tokens.front(), boost::any_cast<T>(value_store)))
            throw po::invalid_option_value(tokens.front());
    }

private:
    check refused_;
};

// An unsigned option value: a leading minus sign (which the library wraps round) and a value
// above `maximum` are refused. The option library takes ownership, as with po::value.
po::value_semantic* unsigned_option(unsigned* store = nullptr, unsigned maximum = UINT_MAX) {
    return new checked_value<unsigned>(
        store, [maximum](const std::string& token, std::optional<unsigned> value) {
            return value ? *value > maximum : token.rfind('-', 0) == 0;
        });
}

// A double option value: a token naming a number other than 0 that reads as 0 (for the
// tolerance, "keep the configuration's sweep") is refused: a digit other than 0 stands
// before its exponent.
po::value_semantic* double_option(double* store = nullptr) {
    return new checked_value<double>(
        store, [](const std::string& token, std::optional<double> value) {
            return value && *value == 0.0 &&
                   token.substr(0, token.find_first_of("eE")).find_first_of("123456789") !=
                       std::string::npos;
        });
}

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
    std::vector<std::string> words =
        po::collect_unrecognized(parsed.options, po::include_positional);
    if (words.empty()) return;
    for (std::string& word : words) word = tool_messages::quoted(word);
    throw po::error("no option takes the word" + std::string(words.size() == 1 ? " " : "s ") +
                    tool_messages::joined(words) +
                    "; every value follows its own option, as in -f FILE");
}

// "-l": an option as the messages name it.
std::string short_name(const po::option_description& option) {
    return option.canonical_display_name(po::command_line_style::allow_dash_for_short);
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
        // One dash and a long option's name, with or without "=VALUE" (the name has no dash
        // in front, so only a long name matches it).
        if (table.find_nothrow(token.substr(1, token.find('=') - 1), false))
            throw po::error(token + ": write -" + token);
        const std::string& value = option.value.front();
        if (value.empty() || value.front() != '=') continue;
        const po::option_description& described = table.find(option.string_key, false);
        const std::string meant = value.size() > 1 ? value.substr(1) : "VALUE";
        throw po::error(token + ": write " + short_name(described) + " " + meant + " or --" +
                        described.long_name() + "=" + meant);
    }
}

// Options declared with a file name value take no empty one: it names no file.
void refuse_empty_file_names(const po::options_description& table, const po::variables_map& vm) {
    for (const auto& option : table.options()) {
        const std::string& name = option->long_name();
        if (names_a_file(*option) && given(vm, name) && vm[name].as<std::string>().empty())
            throw po::error(short_name(*option) + " " + tool_messages::quoted("") +
                            ": expected a file name");
    }
}

// Applies the options that win over the configuration file, in their fixed order.
void apply_late_options(const po::variables_map& vm, driver_settings& s) {
    run_settings& r = s.run;
    // The option's value when it is given, else `otherwise`.
    const auto value = [&](const char* name, const auto& otherwise) {
        using type = std::decay_t<decltype(otherwise)>;
        return given(vm, name) ? vm[name].as<type>() : otherwise;
    };
    // A switch only turns its setting on (-q the progress bar off).
    s.data_file = value("datafile", s.data_file);
    s.name_file = value("namefile", s.name_file);
    r.produce_log |= given(vm, "logfile");
    r.log_file = value("logfile", r.log_file);
    s.selector = value("key", s.selector);
    s.key_file = value("keyfile", s.key_file);
    s.tolerance = value("eps", -1.0);
    r.scalar_dir |= given(vm, "scalardir");
    r.progress_bar &= !given(vm, "printstatus");
    r.first_delay = value("delay-beg", value("delay", r.first_delay));
    r.last_delay = value("delay-end", value("delay", r.last_delay));
    r.verbose = value("verbose", r.verbose);
    r.produce_graph |= given(vm, "graph");
    r.produce_models |= given(vm, "models");
    s.include_self |= given(vm, "include-self");
    s.partition = value("partition", s.partition);
    r.gamma_min = value("gammamin", 0.0);
    r.max_model_files = value("maxmodelfiles", 0);
    r.model_prefix = value("modelname_prefix", r.model_prefix);
}

}  // namespace

std::vector<po::option> ignore_numbers(std::vector<std::string>& tokens) {
    std::vector<po::option> result;
    int position = 0;
    while (!tokens.empty() && is_number(tokens.front())) {
        po::option value(std::string(), {tokens.front()});
        value.position_key = position++;
        value.original_tokens = value.value;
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
    // No option declares a default, and an absent name reads as an empty value.
    return !vm[name].empty();
}

void read_configuration_keys(driver_settings& s) {
    s.parameters = gParam(s.evaluation_depth);
    s.configuration = read_keyed_file(s.config_file);
    s.configuration_found = check_configuration_lines(s.config_file, s.configuration, s);
}

void configure(const po::variables_map& vm, driver_settings& s) {
    if (given(vm, "configfile")) s.config_file = vm["configfile"].as<std::string>();
    read_configuration_keys(s);
    apply_late_options(vm, s);
}

gParam inference_parameters(const po::variables_map& vm, const driver_settings& s) {
    gParam params = s.parameters;
    if (s.tolerance > 0.0) params.EPS_MIN_ = params.EPS_MAX_ = s.tolerance;
    params.NUM_EACH = given(vm, "num") ? static_cast<int>(vm["num"].as<unsigned>()) : s.repeats;
    return params;
}
