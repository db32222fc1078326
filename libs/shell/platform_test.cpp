/*
 * Checks the launch encoding, thread naming and panic reporting, and the order of restart steps.
 * The thread tests observe a thread from inside, through the panic hook or its own body, and read
 * the results after join, so the shared locals need no lock. The restart test replaces the
 * instance and the copy with recorders, so no process is started.
 */
#include "shell/platform.h"

#include <gtest/gtest.h>

#include "shell/panic.h"
#include "shell/thread.h"

namespace {

TEST(Launch, RoundTripsAndRefusesMalformedMessages) {
    // The empty argument and the non-ASCII folder are there because a separator-based format could
    // easily lose the first and a byte-wise one could damage the second.
    shell::SingleInstance::Launch launch{4242, {"C:\\file one.txt", "", "--flag"}, "C:\\Users\\我"};
    auto decoded = shell::decode_launch(shell::encode_launch(launch));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->pid, 4242u);
    EXPECT_EQ(decoded->args, launch.args);
    EXPECT_EQ(decoded->cwd, launch.cwd);
    // The first two lack a working folder, the third has a process number that is not a number,
    // and the last has an empty one. The explicit lengths keep the embedded null, at which the
    // string constructor would otherwise stop.
    for (std::string bad : {std::string(""), std::string("12"), std::string("x\0cwd", 5), std::string("\0cwd", 4)})
        EXPECT_FALSE(shell::decode_launch(bad)) << bad;
    // One byte over the limit is refused for its length, before any field is looked at.
    EXPECT_FALSE(shell::decode_launch(std::string(shell::kMaxLaunchBytes + 1, '1')));
}

TEST(Threads, NamedThreadWithLargeStackReportsEscapingExceptions) {
    std::vector<std::string> seen;
    // The hook runs on the thread that panicked, which is why current_thread_name gives the name
    // of the spawned thread here.
    shell::set_panic_hook([&](const shell::PanicInfo& info) {
        seen.push_back(shell::current_thread_name() + ": " + info.message.value_or("?"));
    });
    // 8 MiB stack: a 6 MiB frame fits.
    bool deep_ok = false;
    auto thread = shell::spawn_thread("app-context", 8 * 1024 * 1024, [&] {
        // Writing both ends touches the whole span of the frame, and volatile keeps the compiler
        // from removing the array.
        volatile char big[6 * 1024 * 1024];
        big[0] = 1;
        big[sizeof big - 1] = 1;
        deep_ok = big[0] == 1;
        throw std::runtime_error("boom");
    });
    ASSERT_TRUE(thread) << thread.error();
    thread->join();
    // An empty name must be reported as "unnamed", and a thrown std::string must yield its text
    // although it is not a std::exception.
    auto unnamed = shell::spawn_thread("", 0, [] { throw std::string("text payload"); });
    ASSERT_TRUE(unnamed);
    unnamed->join();
    // The hook refers to the local vector, so it has to be taken out before the test returns.
    shell::set_panic_hook(nullptr);
    EXPECT_TRUE(deep_ok);
    EXPECT_EQ(seen, (std::vector<std::string>{"app-context: boom", "unnamed: text payload"}));
}

TEST(Threads, LongThreadNamesAreCutOnACharacterBoundary) {
    // The name is kept in a fixed buffer; a cut inside a multi-byte character would leave text
    // that is not UTF-8 in every log line of that thread.
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {"short", "short"},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(64, 'a'), std::string(63, 'a')},
        {std::string(62, 'a') + "我", std::string(62, 'a')},           // 3 bytes, only 1 fits
        {std::string(60, 'a') + "我们", std::string(60, 'a') + "我"},  // the second is cut
        {std::string(61, 'a') + "é", std::string(61, 'a') + "é"},      // 2 bytes fit exactly
    };
    // The kept text is at most 63 bytes. With 60 letters, the first three-byte character reaches
    // exactly 63 and stays; the second has no room and is dropped whole.
    for (const auto& c : cases) {
        std::string seen;
        auto thread = shell::spawn_thread(c.name, 0, [&] { seen = shell::current_thread_name(); });
        ASSERT_TRUE(thread) << thread.error();
        thread->join();
        EXPECT_EQ(seen, c.kept) << c.name;
    }
}

TEST(Threads, MainThreadIsNamedMainAndNumberedOne) {
    // Name and number 1 belong to whichever thread makes this call, so it comes before the checks.
    shell::mark_main_thread();
    EXPECT_EQ(shell::current_thread_name(), "main");
    EXPECT_EQ(shell::current_thread_number(), 1u);
    EXPECT_NE(shell::capture_backtrace().find("0: "), std::string::npos);
}

// A restart whose copy starts while we still hold the instance loses the copy: it forwards and
// ends. The journal shows the order.
struct JournalInstance final : shell::SingleInstance {
    explicit JournalInstance(std::vector<std::string>* journal) : journal(journal) {}
    // Being primary ends with release, which lets the start step see whether the instance was
    // already free.
    bool is_primary() const override { return !released; }
    base::Status forward(const Launch&) override { return {}; }
    void listen(std::function<void(const Launch&)>) override {}
    void release() override {
        released = true;
        journal->push_back("release");
    }
    std::vector<std::string>* journal;
    bool released = false;
};

TEST(Restart, FlushesAndReleasesTheInstanceBeforeTheCopyStartsAndReportsAFailedStart) {
    // The order must be the same whether or not the copy starts; the outcome of the start changes
    // just the returned status.
    for (const bool start_fails : {false, true}) {
        std::vector<std::string> journal;
        JournalInstance instance(&journal);
        bool copy_saw_instance_free = false;
        auto status = shell::restart_steps(&instance, [&] { journal.push_back("flush"); }, [&]() -> base::Status {
            journal.push_back("start");
            // Sampled inside the start step, because a check after restart_steps returns could not
            // tell a release before the start from one after it.
            copy_saw_instance_free = !instance.is_primary();
            if (start_fails) return base::fail("cannot restart: no such file");
            return {};
        });
        EXPECT_EQ(journal, (std::vector<std::string>{"flush", "release", "start"}));
        EXPECT_TRUE(copy_saw_instance_free);
        EXPECT_EQ(status.has_value(), !start_fails);
        if (start_fails) {
            EXPECT_EQ(status.error(), "cannot restart: no such file");
        }
    }
}

}  // namespace
