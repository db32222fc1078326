// The entry of the Windows test programs. They end as the programs they test end: once the cases
// have run and their report is written, the process ends without running static destructors.
// Under Wine a thread that ends while exit() deletes the C++ runtime's thread keys can leave the
// threads library's key lock taken, and the program then never exits (seen about once in sixty
// runs of a test program whose cases start threads).

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(failed);
}
