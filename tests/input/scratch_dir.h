// A fresh temporary directory that is the working directory while the object lives, for
// tests of code that writes files relative to the working directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class scratch_dir {
public:
    scratch_dir() {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string pattern = std::string(base ? base : "/tmp") + "/input_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~scratch_dir() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::filesystem::path previous_;
};
