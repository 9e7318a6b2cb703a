// Write probes of the output files, the lookup of the layout program, and the check that
// no output is an input or another output.
#include "driver/output_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "driver/dot_graph.h"
#include "driver/outputs.h"
#include "driver/style_check.h"

namespace {

// Links met on the way to a missing file, as many as the system follows itself.
constexpr int kLinkHops = 40;

// The directory part of a path, "" for a bare file name.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The path a symbolic link at `path` points to, read relative to the link's directory.
std::optional<std::string> link_target(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target.front() == '/' ? target : directory_of(path) + target;
}

int probe_through_links(const std::string& path, int hops) {
    // A named pipe is not opened: a reader already waiting on it would take the probe's
    // close for the end of the data and leave, and the real write would then wait forever.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (errno != ENOENT) return errno;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return 0;
    }
    // A link to a missing file: writing creates the file it points to, so that is probed.
    const int error = errno;
    if (error != EEXIST || hops == 0) return error;
    const std::optional<std::string> target = link_target(path);
    return target ? probe_through_links(*target, hops - 1) : error;
}

}  // namespace

int write_probe(const std::string& path) { return probe_through_links(path, kLinkHops); }

namespace {

// Why `path` cannot be started as a program; empty when it can: it must be a regular file
// that may be executed (a directory passes the access test for execution, yet cannot run).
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

// ---- write probes ----

// Probes `path`; false after naming it, its option and the error.
bool probe(const std::string& what, const std::string& path, const std::string& option) {
    const int error = write_probe(path);
    if (error == 0) return true;
    std::cerr << "vantrel: cannot write " << what << " '" << path << "' (" << option
              << "): " << std::strerror(error) << "; nothing was run" << std::endl;
    return false;
}

// The option that places the model files and drawings.
std::string prefix_option(const run_settings& s) {
    return s.model_prefix.empty() ? "no -w: the working directory" : "-w " + s.model_prefix;
}

// Probes one file per directory that the per-record files of `suffix` go to: the names of
// the series may hold a "/" of their own, so each pair is looked at.
bool record_files_writable(const std::string& what, const std::string& suffix,
                           const std::vector<std::string>& names, const key_map& keymap,
                           const run_settings& s) {
    std::set<std::string> probed;
    for (const auto& [target, sources] : keymap)
        for (const unsigned source : sources) {
            const std::string path = s.model_prefix + "model" +
                                     name_suffix(source, target, s.first_delay, names) + suffix;
            if (!probed.insert(directory_of(path)).second) continue;
            if (!probe(what, path, prefix_option(s))) return false;
        }
    return true;
}

// The layout program of the drawings, unless the style renders none.
bool layout_program_found(const run_settings& s, const drawing_style& style) {
    if (style.graph_type == "NO_DOT") return true;
    const std::string fault = program_fault(style.dot_prog);
    if (fault.empty()) return true;
    std::cerr << "vantrel: cannot render drawings: the layout program '" << style.dot_prog
              << "' (DOT_PROG in " << s.dot_cfg_x << ") " << fault << "; nothing was run"
              << std::endl;
    return false;
}

// "-" names no standard output here: the log always goes to a file, and the gamma table
// goes to standard output without -Y. A file named "-" is still written as "./-".
bool not_a_dash(const run_settings& s) {
    constexpr const char* how = " (./- for a file named -); nothing was run";
    bool ok = true;
    if (s.produce_log && s.log_file == "-") {
        std::cerr << "vantrel: log file '-' (-l or LOGFILE): the log is written to a file; name one"
                  << how << std::endl;
        ok = false;
    }
    if (s.print_gamma && s.gamma_file == "-") {
        std::cerr << "vantrel: gamma file '-' (-Y): without -Y the gamma table goes to standard "
                     "output; name a file"
                  << how << std::endl;
        ok = false;
    }
    return ok;
}

// The prefix is used as given, so a prefix that names a directory puts the files beside
// it, under names that begin with the directory's; that is named, and the run goes on.
void note_directory_prefix(const run_settings& s) {
    const std::string& prefix = s.model_prefix;
    if (!(s.produce_models || s.produce_graph) || prefix.empty() || prefix.back() == '/') return;
    struct stat st;
    if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    std::cerr << "vantrel: -w " << prefix << " names a directory: the files are named " << prefix
              << "model… beside it; write -w " << prefix << "/ to put them inside" << std::endl;
}

// ---- which file a path names ----

// A file as the file system knows it: the device and inode of a file that exists, or of
// the directory a missing one would be created in, together with its name.
struct file_key {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;  // empty for a file that exists

    bool operator==(const file_key& o) const {
        return dev == o.dev && ino == o.ino && name == o.name;
    }
};

struct file_key_hash {
    std::size_t operator()(const file_key& k) const {
        const std::size_t h = std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(k.ino) ^
                                                         (static_cast<std::uint64_t>(k.dev) << 40));
        return h ^ (std::hash<std::string>{}(k.name) + 0x9e3779b97f4a7c15ull + (h << 6));
    }
};

// What a path names: an existing file, a file that would be created, or nothing that an
// output could destroy (a device, a pipe, or a path that cannot be created at all).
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

// The file `path` names. A link to a missing file names the file that writing would
// create through it.
path_key key_of(const std::string& path, int hops = kLinkHops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? missing_in(directory_of(path), name_of(path)) : std::nullopt;
    if (!S_ISLNK(st.st_mode)) return existing(st);
    if (::stat(path.c_str(), &st) == 0) return existing(st);
    if (errno != ENOENT || hops == 0) return std::nullopt;
    const std::optional<std::string> target = link_target(path);
    return target ? key_of(*target, hops - 1) : std::nullopt;
}

// The files of one directory, looked up by name: one by one at first, and from one
// listing of the directory once many are looked up, since a name the listing lacks is a
// missing file and needs no call of its own (tens of thousands of lookups take a few
// milliseconds so, against tens of milliseconds one by one).
class directory_files {
public:
    explicit directory_files(std::string dir) : dir_(std::move(dir)) {}

    // Whether a file named `name` can be made here: its name is no longer than the file
    // system of the directory takes (asked once), and its path no longer than any path.
    bool fits(const std::string& path, const std::string& name) {
        if (path.size() >= PATH_MAX) return false;
        if (!name_max_) name_max_ = ::pathconf(dir_.empty() ? "." : dir_.c_str(), _PC_NAME_MAX);
        return *name_max_ < 0 || name.size() <= static_cast<std::size_t>(*name_max_);
    }

    // The file `path`, whose name in this directory is `name`.
    path_key lookup(const std::string& path, std::string name) {
        if (listing_ && listing_->count(name) == 0) return missing(std::move(name));
        if (++lookups_ == kListAfter) list();
        return key_of(path);
    }

private:
    static constexpr std::size_t kListAfter = 64;

    path_key missing(std::string name) {
        if (!self_) return std::nullopt;
        return file_key{self_->dev, self_->ino, std::move(name)};
    }

    void list() {
        self_ = missing_in(dir_, ".");
        DIR* d = ::opendir(dir_.empty() ? "." : dir_.c_str());
        if (d == nullptr || !self_) {
            if (d != nullptr) ::closedir(d);
            return;
        }
        listing_.emplace();
        while (const dirent* entry = ::readdir(d)) listing_->insert(entry->d_name);
        ::closedir(d);
    }

    std::string dir_;
    std::optional<long> name_max_;  // -1: no limit known
    std::size_t lookups_ = 0;
    path_key self_;  // the directory itself: device and inode
    std::optional<std::unordered_set<std::string>> listing_;
};

// ---- the files of a run ----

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

// The files of the run, each known by the file it is (not by its spelling), the clashes
// of an output with an input or an output met before it, and the first file of a record
// whose name the file system cannot hold.
class clash_finder {
public:
    clash_finder(const std::vector<std::string>& names, std::string stem_prefix,
                 std::size_t expected)
        : names_(names), stem_prefix_(std::move(stem_prefix)) {
        owners_.reserve(expected);
    }

    // An input: several inputs may be one file.
    void input(const input_file& in) {
        const path_key key = key_of(in.path);
        if (!key || (in.when_present && !key->name.empty())) return;
        owners_.emplace(*key, use_of{add_use({in.what, in.path, in.option, false}), {}});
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
        std::string name = path.substr(cut);
        if (dir.fits(path, name)) {
            claim(dir.lookup(path, std::move(name)), {use, r});
        } else if (!too_long_) {
            too_long_ = use_of{use, r};
        }
    }

    // Two records whose models would be one member of the JSON model file.
    void member(std::string key, const record_id& r, const std::string& file,
                const std::string& option) {
        const auto [it, fresh] = members_.emplace(std::move(key), r);
        if (fresh) return;
        note("the models of " + origin(it->second) + " and of " + origin(r) +
             " would be one member '" + it->first + "' of the model file '" + file + "' (" +
             option + ")");
    }

    // Names the first file whose name is too long, and the clashes found; true when there
    // was neither.
    bool report() const {
        if (too_long_)
            std::cerr << "vantrel: cannot write " << describe(*too_long_) << ": "
                      << std::strerror(ENAMETOOLONG) << "; nothing was run" << std::endl;
        for (const std::string& clash : named_)
            std::cerr << "vantrel: " << clash << "; nothing was run" << std::endl;
        if (clashes_ > named_.size())
            std::cerr << "vantrel: " << clashes_ - named_.size()
                      << " more outputs of the run are inputs or other outputs; nothing was run"
                      << std::endl;
        return clashes_ == 0 && !too_long_;
    }

private:
    // The stem of a record's files: prefix + "model" + name suffix.
    std::string stem(const record_id& r) const {
        return stem_prefix_ + name_suffix(r.src, r.tgt, r.delay, names_);
    }

    std::size_t add_use(file_use u) {
        uses_.push_back(std::move(u));
        return uses_.size() - 1;
    }

    // The files of the directory of `path`, its first `cut` characters; records mostly
    // share one directory, so the last one is kept at hand and the table is searched only
    // when the directory changes.
    directory_files& directory_for(const std::string& path, std::size_t cut) {
        if (last_ != nullptr && cut == last_dir_.size() && path.compare(0, cut, last_dir_) == 0)
            return *last_;
        last_dir_.assign(path, 0, cut);
        auto it = directories_.find(last_dir_);
        if (it == directories_.end())
            it = directories_.emplace(last_dir_, directory_files(last_dir_)).first;
        last_ = &it->second;
        return *last_;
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
        if (!use.per_record) return "the " + use.what + " '" + use.path + "' (" + use.option + ")";
        return "the " + use.what + " '" + stem(u.record) + use.path + "' of " + origin(u.record) +
               " (" + use.option + ")";
    }

    const std::vector<std::string>& names_;
    std::string stem_prefix_;
    std::vector<file_use> uses_;
    std::unordered_map<file_key, use_of, file_key_hash> owners_;
    std::unordered_map<std::string, directory_files> directories_;
    std::string last_dir_;             // the directory of the last per-record file
    directory_files* last_ = nullptr;  // its files, in `directories_`
    std::unordered_map<std::string, record_id> members_;
    std::vector<std::string> named_;
    std::size_t clashes_ = 0;
    std::optional<use_of> too_long_;  // the first file of a record whose name is too long
};

// "GRAPH_TYPE svg in dot.cfg", or "GRAPH_TYPE png, built in" when the style file does not
// set it (it may not exist at all).
std::string graph_type_source(const run_settings& s, const drawing_style& style) {
    const bool held = run_style_values(s.dot_cfg_x).given("GRAPH_TYPE");
    return "GRAPH_TYPE " + style.graph_type + (held ? " in " + s.dot_cfg_x : ", built in");
}

// The per-record files of the run: for every pair of the keymap and every delay, its text
// model file, its JSON member and its drawings, as the settings ask.
void add_record_outputs(clash_finder& files, const std::vector<std::string>& names,
                        const key_map& keymap, const run_settings& s, const drawing_style& style) {
    const bool text_models = s.produce_models && !s.json_models;
    const bool members = s.produce_models && s.json_models;
    if (!text_models && !members && !s.produce_graph) return;
    const std::string where = prefix_option(s);
    const std::string json_file = s.model_prefix + "model.json";
    const std::string stem_prefix = s.model_prefix + "model";
    constexpr std::size_t none = SIZE_MAX;
    const std::size_t model = text_models ? files.record_use("model file", ".mod", where) : none;
    const std::size_t dot = s.produce_graph ? files.record_use("drawing", ".dot", where) : none;
    const std::size_t rendered = s.produce_graph && style.graph_type != "NO_DOT"
                                     ? files.record_use("rendered drawing", "." + style.graph_type,
                                                        where + ", " + graph_type_source(s, style))
                                     : none;
    for (const auto& [target, sources] : keymap)
        for (const unsigned source : sources)
            for (std::uint64_t d = s.first_delay; d <= s.last_delay; ++d) {
                const record_id r{source, target, static_cast<std::uint32_t>(d)};
                const std::string suffix = name_suffix(r.src, r.tgt, r.delay, names);
                const std::string stem = stem_prefix + suffix;
                if (model != none) files.record_output(model, r, stem);
                if (dot != none) files.record_output(dot, r, stem);
                if (rendered != none) files.record_output(rendered, r, stem);
                if (members) files.member(json_key(suffix + ".mod"), r, json_file, where);
            }
}

// The number of per-record files the run may write, to size the tables up front.
std::size_t record_files(const key_map& keymap, const run_settings& s) {
    const std::size_t kinds =
        (s.produce_models && !s.json_models ? 1 : 0) + (s.produce_graph ? 2 : 0);
    return static_cast<std::size_t>(progress_total(keymap, s.first_delay, s.last_delay)) * kinds;
}

// True when the run writes to standard output: the progress bar, record lines, the gamma
// table without a gamma file, or the scalar direction value.
bool writes_standard_output(const run_settings& s) {
    return s.progress_bar || s.verbose || s.concurrent_print ||
           (s.print_gamma && s.gamma_file.empty()) || s.scalar_dir;
}

// Refuses a run one of whose outputs is one of its inputs, or another of its outputs.
bool no_output_clashes(const std::vector<std::string>& names, const key_map& keymap,
                       const run_settings& s, const input_files& inputs,
                       const drawing_style& style) {
    clash_finder files(names, s.model_prefix + "model",
                       inputs.size() + 3 + record_files(keymap, s));
    for (const input_file& in : inputs) files.input(in);
    if (s.print_gamma && !s.gamma_file.empty()) files.output("gamma file", s.gamma_file, "-Y");
    if (s.produce_log) files.output("log file", s.log_file, "-l or LOGFILE");
    if (s.produce_models && s.json_models)
        files.output("model file", s.model_prefix + "model.json", prefix_option(s));
    // A shell redirection can point standard output at an input (">> d.txt").
    struct stat out;
    if (writes_standard_output(s) && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode))
        files.output("standard output", "/dev/stdout", "the shell's redirection");
    add_record_outputs(files, names, keymap, s, style);
    return files.report();
}

}  // namespace

bool outputs_writable(const std::vector<std::string>& names, const key_map& keymap,
                      const run_settings& s, const input_files& inputs) {
    const drawing_style style =
        s.produce_graph ? crossed_style(run_style_values(s.dot_cfg_x)) : drawing_style();
    note_directory_prefix(s);
    bool ok = not_a_dash(s);
    if (s.print_gamma && !s.gamma_file.empty() && s.gamma_file != "-")
        ok &= probe("gamma file", s.gamma_file, "-Y");
    if (s.produce_log && s.log_file != "-") ok &= probe("log file", s.log_file, "-l or LOGFILE");
    if (s.produce_models && s.json_models)
        ok &= probe("model file", s.model_prefix + "model.json", prefix_option(s));
    if (s.produce_models && !s.json_models)
        ok &= record_files_writable("model file", ".mod", names, keymap, s);
    if (s.produce_graph) {
        ok &= record_files_writable("drawing", ".dot", names, keymap, s);
        ok &= layout_program_found(s, style);
    }
    // Paths are compared once every directory is known to be there.
    return ok && no_output_clashes(names, keymap, s, inputs, style);
}
