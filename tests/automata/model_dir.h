// A fresh temporary directory per test for text model files, removed afterwards.
#pragma once

#include <string>

#include "tests/scratch_dir.h"

class model_dir {
public:
    // Writes `text` as the model file of the record from series 0 to 1 at delay 1.
    std::string write(const std::string& text) const { return dir_.write("model_0_1_DEL_1.mod", text); }
    std::string missing() const { return dir_.file("absent.mod"); }

private:
    scratch_dir dir_;
};
