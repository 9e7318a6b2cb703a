// The parallel runtime's thread count for one scope, for tests that compare results
// across thread counts.
#pragma once

#include <omp.h>

// Sets the thread count of the parallel regions that follow, restoring it afterwards.
class thread_count {
public:
    explicit thread_count(int n) : saved_(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~thread_count() { omp_set_num_threads(saved_); }
    thread_count(const thread_count&) = delete;
    thread_count& operator=(const thread_count&) = delete;

private:
    int saved_;
};
