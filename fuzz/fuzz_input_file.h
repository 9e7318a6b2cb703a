// The input of a harness as a file, for the readers that take a path: one file in a
// scratch directory of this process, rewritten for every input and removed at exit.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class fuzz_input_file {
public:
    // The process's file, holding exactly `size` bytes of `data`.
    static const std::string& write(const std::uint8_t* data, std::size_t size) {
        static const fuzz_input_file file;
        std::FILE* out = std::fopen(file.path_.c_str(), "wb");
        if (out == nullptr) std::abort();  // no file, no test: stop loudly
        if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
        if (std::fclose(out) != 0) std::abort();
        return file.path_;
    }

private:
    // A fresh directory per process, so that harnesses run side by side never share it.
    fuzz_input_file() {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vantrel-fuzz-XXXXXX";
        if (mkdtemp(dir.data()) == nullptr) std::abort();
        dir_ = dir;
        path_ = dir + "/input";
    }
    ~fuzz_input_file() {
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }

    std::string dir_;
    std::string path_;
};
