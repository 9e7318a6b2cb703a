// The plan of the outputs, its opening, and the check that no output is an input or another.
#include "driver/output_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "driver/config_keys.h"
#include "driver/dot_graph.h"
#include "driver/outputs.h"
#include "foundation/config.h"
#include "foundation/tool_messages.h"

using tool_messages::notice;
using tool_messages::refusal;

namespace {

// The directory part of a path, "" for a bare file name.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Why `path` cannot be started as a program, or "": it must be an executable regular file.
std::string executable_fault(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? "is not found"
                   : std::string("cannot be looked up: ") + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a directory, not a program";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (::access(path.c_str(), X_OK) != 0) return "is not executable";
    return "";
}

}  // namespace

std::string program_fault(const std::string& program) {
    if (program.empty()) return "is not found";
    if (program.find('/') != std::string::npos) return executable_fault(program);
    // The search passes over what cannot be executed, as the start of the program does.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/bin:/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (executable_fault((dir.empty() ? "." : dir) + "/" + program).empty()) return "";
    return "is not found";
}

namespace {

// The option that places the model files and drawings.
std::string prefix_option(const run_settings& s) {
    return s.model_prefix.empty() ? "no -w: the working directory" : "-w " + s.model_prefix;
}

// The layout program of the drawings, unless the style renders none.
bool layout_program_found(const run_settings& s, const drawing_style& style) {
    if (style.graph_type == "NO_DOT") return true;
    const std::string fault = program_fault(style.dot_prog);
    if (fault.empty()) return true;
    refusal("cannot render drawings: the layout program " + tool_messages::quoted(style.dot_prog) +
            " (DOT_PROG in " + s.dot_cfg_x + ") " + fault);
    return false;
}

// "-" names no standard output here: the log always goes to a file, and the gamma table
// goes to standard output without -Y. A file named "-" is still written as "./-".
bool not_a_dash(const output_plan& plan) {
    const auto refused = [](const std::optional<planned_output>& o, const char* why) {
        if (!o || o->path != "-") return false;
        refusal(o->label() + why + "; name a file (./- for a file named -)");
        return true;
    };
    const bool log = refused(plan.log_file, ": the log is written to a file");
    const bool gamma =
        refused(plan.gamma_file, ": without -Y the gamma table goes to standard output");
    return !log && !gamma;
}

// A prefix naming a directory puts the files beside it: named, and the run goes on.
void note_directory_prefix(const run_settings& s) {
    const std::string& prefix = s.model_prefix;
    if (!(s.produce_models || s.produce_graph) || prefix.empty() || prefix.back() == '/') return;
    struct stat st;
    if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    notice("-w " + prefix + " names a directory: the files are named " + prefix +
           "model… beside it; write -w " + prefix + "/ to put them inside");
}

// A file as the file system knows it: the device and inode of a file that exists, or of
// the directory a missing one would be created in, together with its name (empty for a file
// that exists).
using file_key = std::tuple<dev_t, ino_t, std::string>;

// What a path names: an existing file, a file that would be created, or nothing an output
// could destroy (a device, a pipe, a path that cannot be created).
using path_key = std::optional<file_key>;

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a missing `name` in `dir` would be.
path_key missing_in(const std::string& dir, const std::string& name) {
    struct stat st;
    if (name.empty() || ::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return std::nullopt;
    return file_key{st.st_dev, st.st_ino, name};
}

// Only regular files are destroyed by being written over; a device or a pipe is not.
path_key existing(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return file_key{st.st_dev, st.st_ino, {}};
}

// The file `path` names; a link to a missing file names the file writing would create.
path_key key_of(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return existing(st);
    if (errno != ENOENT) return std::nullopt;
    const std::string file = replaced_file(path);
    return missing_in(directory_of(file), name_of(file));
}

// What a directory lets the files of records do, asked once per directory.
class directory_files {
public:
    explicit directory_files(std::string dir) : dir_(std::move(dir)) {}

    // Whether a file named `name` can be made here under its temporary's name.
    bool fits(const std::string& path, const std::string& name) {
        const std::size_t temporary = temporary_path(name).size();
        if (path.size() - name.size() + temporary >= PATH_MAX) return false;
        if (!name_max_) name_max_ = ::pathconf(where(), _PC_NAME_MAX);
        return *name_max_ < 0 || temporary <= static_cast<std::size_t>(*name_max_);
    }

    // 0 when files can be made in the directory (asked once), else the error.
    int write_error() {
        if (!write_error_) write_error_ = ::access(where(), W_OK | X_OK) == 0 ? 0 : errno;
        return *write_error_;
    }

private:
    const char* where() const { return dir_.empty() ? "." : dir_.c_str(); }

    std::string dir_;
    std::optional<long> name_max_;  // -1: no limit known
    std::optional<int> write_error_;
};

// A record of the run, by series indices and delay.
struct record_id {
    std::uint32_t src = 0, tgt = 0;
    std::uint32_t delay = 0;
};

// "series 0 to 1 at delay 3", by index, since records that clash share their names.
std::string origin(const record_id& r) {
    return "series " + std::to_string(r.src) + " to " + std::to_string(r.tgt) + " at delay " +
           std::to_string(r.delay);
}

// One way the run uses files: an input, one output, or one kind of output of every
// record, whose path is the record's stem + `path`.
struct file_use {
    std::string what;
    std::string path;
    std::string option;
    bool per_record = false;
};

// A use of a file, with the record for a per-record use.
struct use_of {
    std::size_t use;
    record_id record;
};

// At most this many clashes are named one by one; the rest are counted.
constexpr std::size_t kNamedClashes = 5;

// The files of the run, known as files (not spellings), their clashes and faults.
class clash_finder {
public:
    clash_finder(const std::vector<std::string>& names, const record_outputs& records)
        : names_(names), records_(records) {}

    // An input: several inputs may be one file.
    void input(const input_file& in) {
        const path_key key = key_of(in.path);
        if (!key || (in.when_present && !std::get<2>(*key).empty())) return;
        const std::size_t use = add_use({in.what, in.path, in.option, false});
        owners_.emplace(*key, use_of{use, {}});
    }

    void output(const std::string& what, const std::string& path, const std::string& option) {
        const std::size_t use = add_use({what, path, option, false});
        claim(key_of(path), {use, {}});
    }

    // A kind of output that every record writes to its stem + `suffix`; returns its number.
    std::size_t record_use(const std::string& what, const std::string& suffix,
                           const std::string& option) {
        return add_use({what, suffix, option, true});
    }

    // The file of `use` for the record, whose stem is `stem`.
    void record_output(std::size_t use, const record_id& r, const std::string& stem) {
        const std::string path = stem + uses_[use].path;
        const std::size_t cut = path.rfind('/') + 1;  // 0 for a bare file name
        directory_files& dir = directory_for(path, cut);
        const std::string name = path.substr(cut);
        if (!dir.fits(path, name)) {
            if (!too_long_) too_long_ = use_of{use, r};
        } else if (const int error = dir.write_error();
                   error != 0 && ::access(path.c_str(), W_OK) != 0) {
            // A directory that takes no new file still lets its files be written in place.
            if (!unwritable_) unwritable_ = std::make_pair(use_of{use, r}, error);
        } else {
            claim(key_of(path), {use, r});
        }
    }

    // Two records whose models would be one member of the JSON model file.
    void member(std::string key, const record_id& r, const std::string& file,
                const std::string& option) {
        const auto [it, fresh] = members_.emplace(std::move(key), r);
        if (fresh) return;
        note("the models of " + origin(it->second) + " and of " + origin(r) +
             " would be one member " + tool_messages::quoted(it->first) + " of " +
             tool_messages::file_label("model file", file, option));
    }

    // Names the first file whose name is too long, the first directory of records' files
    // that cannot be written, and the clashes found; true when there was none.
    bool report() {
        if (too_long_)
            refusal("cannot write " + describe(*too_long_) + ": " + std::strerror(ENAMETOOLONG));
        if (unwritable_) {
            const file_use& use = uses_[unwritable_->first.use];
            const std::string path = stem(unwritable_->first.record) + use.path;
            const std::size_t cut = path.rfind('/') + 1;
            refusal("cannot write " + tool_messages::file_label(use.what, path, use.option) +
                    ": its directory " +
                    tool_messages::quoted(cut == 0 ? "." : path.substr(0, cut)) + ": " +
                    std::strerror(unwritable_->second));
        }
        for (const std::string& clash : named_) refusal(clash);
        if (clashes_ > named_.size())
            refusal(std::to_string(clashes_ - named_.size()) +
                    " more outputs of the run are inputs or other outputs");
        return clashes_ == 0 && !too_long_ && !unwritable_;
    }

    // Whether no output is an input or another output (the files can then be opened).
    bool clash_free() const { return clashes_ == 0; }

private:
    // The stem of a record's files: prefix + "model" + name suffix.
    std::string stem(const record_id& r) const {
        return records_.stem(r.src, r.tgt, r.delay, names_);
    }

    std::size_t add_use(file_use u) {
        uses_.push_back(std::move(u));
        return uses_.size() - 1;
    }

    // The files of the directory of `path`, its first `cut` characters.
    directory_files& directory_for(const std::string& path, std::size_t cut) {
        const std::string dir = path.substr(0, cut);
        return directories_.try_emplace(dir, dir).first->second;
    }

    void claim(path_key key, const use_of& by) {
        if (!key) return;
        const auto [it, fresh] = owners_.emplace(std::move(*key), by);
        if (!fresh) note(describe(by) + " is " + describe(it->second));
    }

    void note(std::string clash) {
        if (clashes_++ < kNamedClashes) named_.push_back(std::move(clash));
    }

    std::string describe(const use_of& u) const {
        const file_use& use = uses_[u.use];
        if (!use.per_record) return tool_messages::file_label(use.what, use.path, use.option);
        return "the " + use.what + " " + tool_messages::quoted(stem(u.record) + use.path) + " of " +
               origin(u.record) + " (" + use.option + ")";
    }

    const std::vector<std::string>& names_;
    const record_outputs& records_;
    std::vector<file_use> uses_;
    std::map<file_key, use_of> owners_;
    std::unordered_map<std::string, directory_files> directories_;
    std::unordered_map<std::string, record_id> members_;
    std::vector<std::string> named_;
    std::size_t clashes_ = 0;
    std::optional<use_of> too_long_;  // the first file of a record whose name is too long
    std::optional<std::pair<use_of, int>> unwritable_;  // the first in a directory not writable
};

// "GRAPH_TYPE svg in dot.cfg", or "GRAPH_TYPE png, built in" when the style file does not set it.
std::string graph_type_source(const run_settings& s, const style_values& values,
                              const std::string& graph_type) {
    const bool held = values.given("GRAPH_TYPE");
    return "GRAPH_TYPE " + graph_type + (held ? " in " + s.dot_cfg_x : ", built in");
}

// The per-record files of the run: for every pair of the keymap and every delay, its text
// model file, its JSON member and its drawings, as the plan has them.
void add_record_outputs(clash_finder& files, const std::vector<std::string>& names,
                        const key_map& keymap, const run_settings& s, const output_plan& plan) {
    const record_outputs& records = plan.records;
    const bool members = plan.json_models.has_value();
    if (!records.text_models && !members && !records.drawings) return;
    constexpr std::size_t none = SIZE_MAX;
    const std::size_t model =
        records.text_models ? files.record_use("model file", kModelEnding, records.option) : none;
    const std::size_t dot =
        records.drawings ? files.record_use("drawing", dot_file(""), records.option) : none;
    const std::size_t rendered =
        records.rendered_type.empty()
            ? none
            : files.record_use("rendered drawing", rendered_file("", records.rendered_type),
                               records.rendered_option);
    const bool stems = model != none || dot != none;
    for (const auto& [target, sources] : keymap)
        for (const unsigned source : sources)
            for (std::uint64_t d = s.first_delay; d <= s.last_delay; ++d) {
                const record_id r{source, target, static_cast<std::uint32_t>(d)};
                if (members)
                    files.member(records.json_member(r.src, r.tgt, r.delay, names), r,
                                 plan.json_models->path, plan.json_models->option);
                if (!stems) continue;
                const std::string stem = records.stem(r.src, r.tgt, r.delay, names);
                if (model != none) files.record_output(model, r, stem);
                if (dot != none) files.record_output(dot, r, stem);
                if (rendered != none) files.record_output(rendered, r, stem);
            }
}

// True when the run writes to standard output.
bool writes_standard_output(const run_settings& s) {
    return s.progress_bar || s.verbose || s.concurrent_print ||
           (s.print_gamma && s.gamma_file.empty()) || s.scalar_dir;
}

bool regular_file_at(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Standard error that is an input takes no more lines: they go to standard output, or
// nowhere when that is a file too (it may be an input as well).
void divert_standard_error() {
    std::fflush(stderr);
    const int to =
        regular_file_at(STDOUT_FILENO) ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : STDOUT_FILENO;
    if (to < 0) return;
    ::dup2(to, STDERR_FILENO);
    if (to != STDOUT_FILENO) ::close(to);
}

// The files the run writes as a whole, in the order they are written.
std::vector<const planned_output*> whole_files(const output_plan& plan) {
    std::vector<const planned_output*> files;
    for (const auto* o : {&plan.gamma_file, &plan.log_file, &plan.json_models})
        if (*o) files.push_back(&**o);
    return files;
}

// What the check of the paths found: a fault of any kind, and a clash of files.
struct path_check {
    bool ok;
    bool clash_free;
};

// Refuses a run one of whose outputs is one of its inputs, or another of its outputs, or
// the temporary another is written under, or a file of a record that cannot be made.
path_check no_output_clashes(const output_plan& plan, const std::vector<std::string>& names,
                             const key_map& keymap, const run_settings& s,
                             const input_files& inputs) {
    const auto finder = std::make_unique<clash_finder>(names, plan.records);
    clash_finder& files = *finder;
    for (const input_file& in : inputs) files.input(in);
    for (const planned_output* o : whole_files(plan)) {
        files.output(o->what, o->path, o->option);
        const std::string temporary = output_temporary(o->path);
        if (!temporary.empty()) files.output("temporary", temporary, o->option);
    }
    if (writes_standard_output(s) && regular_file_at(STDOUT_FILENO))
        files.output("standard output", "/dev/stdout", "the shell's redirection");
    add_record_outputs(files, names, keymap, s, plan);
    const bool ok = files.report();
    return {ok, files.clash_free()};
}

// The outputs the settings ask for, not yet open.
output_plan planned(const run_settings& s, const style_values& style) {
    output_plan plan;
    if (s.print_gamma && !s.gamma_file.empty())
        plan.gamma_file = planned_output{"gamma file", s.gamma_file, "-Y"};
    if (s.produce_log) plan.log_file = planned_output{"log file", s.log_file, "-l or LOGFILE"};
    if (s.produce_models && s.json_models)
        plan.json_models =
            planned_output{"model file", s.model_prefix + "model.json", prefix_option(s)};
    record_outputs& records = plan.records;
    records.stem_prefix = s.model_prefix + "model";
    records.option = prefix_option(s);
    records.text_models = s.produce_models && !s.json_models;
    records.drawings = s.produce_graph;
    if (!s.produce_graph) return plan;
    records.style = crossed_style(style);
    if (records.style.graph_type == "NO_DOT") return plan;
    records.rendered_type = records.style.graph_type;
    records.rendered_option =
        records.option + ", " + graph_type_source(s, style, records.rendered_type);
    return plan;
}

// The check is the open: each file written as a whole gets its temporary, made and locked
// now, so that one another running run writes is refused before the loop.
bool opened(std::optional<planned_output>& o) {
    if (!o) return true;
    const int error = o->file->open(o->path, o->label());
    if (error == 0) return true;
    if (error == kWrittenByAnotherRun)
        refusal(o->label() + " is being written by another run");
    else
        refusal("cannot write " + o->label() + ": " +
                (o->file->blamed().empty() ? "" : o->file->blamed() + ": ") + std::strerror(error));
    return false;
}

}  // namespace

bool standard_error_apart(const input_files& inputs) {
    struct stat err, st;
    const bool file = ::fstat(STDERR_FILENO, &err) == 0 && S_ISREG(err.st_mode);
    for (const input_file& in : inputs) {
        if (!file || ::stat(in.path.c_str(), &st) != 0 || st.st_dev != err.st_dev ||
            st.st_ino != err.st_ino)
            continue;
        divert_standard_error();
        tool_messages::release();
        refusal(
            tool_messages::file_label("standard error", "/dev/stderr", "the shell's redirection") +
            " is " + tool_messages::file_label(in.what, in.path, in.option));
        return false;
    }
    tool_messages::release();
    return true;
}

std::string planned_output::label() const { return tool_messages::file_label(what, path, option); }

std::string record_outputs::stem(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                                 const std::vector<std::string>& names) const {
    return stem_prefix + name_suffix(src, tgt, delay, names);
}

std::string record_outputs::json_member(std::uint32_t src, std::uint32_t tgt, std::uint32_t delay,
                                        const std::vector<std::string>& names) {
    return json_key(name_suffix(src, tgt, delay, names) + kModelEnding);
}

std::unique_ptr<output_plan> plan_outputs(const std::vector<std::string>& names,
                                          const key_map& keymap, const run_settings& s,
                                          const input_files& inputs, const style_values& style) {
    // On the heap, as the checker's tables: a run fits a small stack.
    auto kept = std::make_unique<output_plan>(planned(s, style));
    output_plan& plan = *kept;
    bool ok = not_a_dash(plan);
    if (s.produce_graph) ok = layout_program_found(s, plan.records.style) && ok;
    if (!ok) return nullptr;
    // Outputs that are one file would share one temporary: they are not opened. A refused
    // run removes the temporaries with its plan.
    const path_check paths = no_output_clashes(plan, names, keymap, s, inputs);
    if (!paths.clash_free) return nullptr;
    bool open = true;
    for (auto* o : {&plan.gamma_file, &plan.log_file, &plan.json_models}) open = opened(*o) && open;
    if (!open || !paths.ok) return nullptr;
    note_directory_prefix(s);
    return kept;
}
