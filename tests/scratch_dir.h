// A fresh temporary directory per test, removed afterwards; a scope in another working
// directory; and small file helpers shared by the test binaries.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class scratch_dir {
public:
    scratch_dir() {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string templ = std::string(base ? base : "/tmp") + "/vantrel-test-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << templ;
        path_ = templ;
    }
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    // Path of `name` inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    // Writes `text` to `name` inside the directory and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name)) << text;
        return file(name);
    }

private:
    std::string path_;
};

// Runs the rest of a scope in another working directory.
class in_directory {
public:
    explicit in_directory(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~in_directory() { std::filesystem::current_path(old_); }
    in_directory(const in_directory&) = delete;
    in_directory& operator=(const in_directory&) = delete;

private:
    std::filesystem::path old_;
};

// A scratch directory that is the working directory while the object lives, for code
// that writes files relative to the working directory.
class scratch_working_dir : public scratch_dir {
private:
    in_directory here_{path()};
};

// Whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool file_exists(const std::string& path) { return std::filesystem::exists(path); }
