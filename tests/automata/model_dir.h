// A fresh temporary directory per test for text model files, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class model_dir {
public:
    model_dir() {
        const char* base = std::getenv("VANTREL_TEST_TMP");
        std::string templ = std::string(base ? base : "/tmp") + "/model-files-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << templ;
        path_ = templ;
    }
    ~model_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    model_dir(const model_dir&) = delete;
    model_dir& operator=(const model_dir&) = delete;

    // Writes `text` as the model file of the record from series 0 to 1 at delay 1.
    std::string write(const std::string& text) const {
        const std::string path = path_ + "/model_0_1_DEL_1.mod";
        std::ofstream(path) << text;
        return path;
    }
    std::string missing() const { return path_ + "/absent.mod"; }

private:
    std::string path_;
};
