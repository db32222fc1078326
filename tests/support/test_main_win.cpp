// The entry of the Windows test programs. They end as the programs they test end: once the cases
// have run and their report is written, the process ends without running static destructors.
// Under Wine a thread that ends while exit() deletes the C++ runtime's thread keys can leave the
// threads library's key lock taken, and the program then never exits (seen about once in sixty
// runs of a test program whose cases start threads).
//
// A program that hangs ends itself before ctest's limit, saying which case it was in, so that a
// hang is a failure with a place instead of a silent timeout.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

CRITICAL_SECTION g_where_lock;
char g_where[512] = "before the first case";

void set_where(const std::string& text) {
    ::EnterCriticalSection(&g_where_lock);
    std::snprintf(g_where, sizeof g_where, "%s", text.c_str());
    ::LeaveCriticalSection(&g_where_lock);
}

struct Where final : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override {
        set_where(std::string("in ") + info.test_suite_name() + "." + info.name());
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        set_where(std::string("after ") + info.test_suite_name() + "." + info.name());
    }
};

// Seconds from TAMBERLO_TEST_TIME_LIMIT, else a little under ctest's limit for the windows preset.
DWORD time_limit_ms() {
    const char* text = std::getenv("TAMBERLO_TEST_TIME_LIMIT");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return static_cast<DWORD>(seconds > 0 ? seconds : 570) * 1000;
}

DWORD WINAPI watchdog(void* limit) {
    ::Sleep(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(limit)));
    ::EnterCriticalSection(&g_where_lock);
    std::fprintf(stderr, "\ntest program ran past its time limit of %lu s %s; ending it\n",
                 static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(limit) / 1000),
                 g_where);
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(124);
}

}  // namespace

int main(int argc, char** argv) {
    ::InitializeCriticalSection(&g_where_lock);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new Where);
    const DWORD limit = time_limit_ms();
    if (HANDLE thread =
            ::CreateThread(nullptr, 64 * 1024, watchdog,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(limit)), 0, nullptr))
        ::CloseHandle(thread);
    const int failed = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(failed);
}
