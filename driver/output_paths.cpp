// Write probes of the output files and the lookup of the layout program.
#include "driver/output_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>

#include "driver/dot_graph.h"
#include "driver/outputs.h"

int write_probe(const std::string& path) {
    // Non-blocking, so that a named pipe without a reader yet does not stall the check.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (errno == ENXIO) return 0;  // a pipe that a reader opens later
    if (errno != ENOENT) return errno;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}

bool program_found(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/bin:/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

namespace {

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

// The directory part of a path, "" for a bare file name.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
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
bool layout_program_found(const run_settings& s) {
    drawing_style style;
    read_drawing_style(s.dot_cfg_x, {true, true}, style);
    if (style.graph_type == "NO_DOT" || program_found(style.dot_prog)) return true;
    std::cerr << "vantrel: cannot render drawings: the layout program '" << style.dot_prog
              << "' (DOT_PROG in " << s.dot_cfg_x << ") is not found; nothing was run" << std::endl;
    return false;
}

}  // namespace

bool outputs_writable(const std::vector<std::string>& names, const key_map& keymap,
                      const run_settings& s) {
    bool ok = true;
    if (s.print_gamma && !s.gamma_file.empty()) ok &= probe("gamma file", s.gamma_file, "-Y");
    if (s.produce_log) ok &= probe("log file", s.log_file, "-l or LOGFILE");
    if (s.produce_models && s.json_models)
        ok &= probe("model file", s.model_prefix + "model.json", prefix_option(s));
    if (s.produce_models && !s.json_models)
        ok &= record_files_writable("model file", ".mod", names, keymap, s);
    if (s.produce_graph) {
        ok &= record_files_writable("drawing", ".dot", names, keymap, s);
        ok &= layout_program_found(s);
    }
    return ok;
}
