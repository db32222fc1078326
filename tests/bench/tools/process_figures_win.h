#pragma once
// What the benchmarks read of their own process: memory, threads, handles, windows and CPU time.

#include <string>

namespace bench {

// Wine reports neither private bytes nor GDI and USER objects (both read 0 there), so committed
// private memory is summed from the address space itself.
struct Resources {
    double working_set_mb = 0, committed_mb = 0;
    long gdi = 0, user = 0, threads = 0, handles = 0, windows = 0;
};

Resources resources();
// One line: working set, committed private memory, threads, handles, windows, GDI and USER.
std::string describe(const Resources& r);

// User plus kernel time of this process, in milliseconds.
double cpu_ms();

}  // namespace bench
