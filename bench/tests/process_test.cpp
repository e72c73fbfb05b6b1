// The runner's figures and output channels, checked with ordinary tools.

#include <gtest/gtest.h>

#include <vector>

#include "process.h"

namespace {

// Unless a test says otherwise, output goes to Null and the limit is 30 seconds, so a hanging
// command ends as a timeout.
bench::RunResult run(std::vector<std::string> argv, bench::Output output = bench::Output::Null, double timeout = 30)
{
    bench::Invocation command;
    command.argv = std::move(argv);
    command.output = output;
    command.timeout_seconds = timeout;
    return bench::run_process(command);
}

TEST(Process, OutputChannelsAndExitCodes)
{
    struct Case {
        bench::Output output;
        const char* script;
        // A command ended by a signal is expected as 128 plus the signal number: kill -9 gives
        // 137.
        int exit_code;
    } cases[] = {
        {bench::Output::Terminal, "test -t 1 && test -t 2 && ! test -t 0", 0},
        {bench::Output::Null, "test -t 1", 1},
        {bench::Output::Capture, "exit 7", 7},
        {bench::Output::Null, "kill -9 $$", 128 + 9},
    };
    for (const auto& c : cases) {
        bench::RunResult r = run({"sh", "-c", c.script}, c.output);
        EXPECT_TRUE(r.started) << c.script;
        EXPECT_EQ(r.exit_code, c.exit_code) << c.script;
    }
    bench::RunResult captured = run({"sh", "-c", "echo out; echo err >&2"}, bench::Output::Capture);
    // Both streams land in one text, in the order the shell wrote them.
    EXPECT_EQ(captured.output, "out\nerr\n");
}

TEST(Process, PeakResidentSizeIsTheCommandsOwn)
{
    // The driver is several MiB; a tiny command must not show that.
    bench::RunResult small = run({"true"});
    ASSERT_TRUE(small.started);
    EXPECT_LT(small.max_rss_kib, 2048);
    // dd touches its whole 40 MiB buffer.
    bench::RunResult big = run({"dd", "if=/dev/zero", "of=/dev/null", "bs=40M", "count=1"});
    EXPECT_EQ(big.exit_code, 0);
    // The limit is 40960 KiB; the buffer alone reaches it, and the program's own pages come on
    // top.
    EXPECT_GT(big.max_rss_kib, 40 * 1024);
}

TEST(Process, TimesOutAndReportsWhatCannotStart)
{
    bench::RunResult slow = run({"sleep", "10"}, bench::Output::Null, 0.2);
    EXPECT_TRUE(slow.timed_out);
    // Five seconds lies well between the 0.2 second limit and the full 10 second sleep, so passing
    // shows the wait was cut short even on a busy machine.
    EXPECT_LT(slow.seconds, 5);
    bench::RunResult missing = run({"/nonexistent/program"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
}

TEST(Process, TimeIsTheCommandsWallClock)
{
    bench::RunResult r = run({"sleep", "0.2"});
    // Sleeping uses almost no processor time, so a figure taken from that would fail here.
    EXPECT_GE(r.seconds, 0.2);
    EXPECT_LT(r.seconds, 2);
}

} // namespace
