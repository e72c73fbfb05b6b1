#pragma once
// The measured commands and the interleaved rounds that run them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dataset.h"
#include "process.h"

namespace bench {

struct Bench {
    std::string id;
    std::string label; // what is run, as the table shows it
    Invocation command;
    std::function<void()> prepare; // before every run, not timed
    int expected_exit = 0;
    // Runs per round. Commands of a few milliseconds run many times, and
    // neighbours with the same count take turns, so that both sides of a
    // comparison get as many samples, taken alternately.
    int repeat = 1;
    std::string unavailable; // set: the command is not run, and this says why
    std::vector<RunResult> samples;
};

struct SuiteOptions {
    std::string bin_dir;     // where vorplund and lockout are
    std::string scratch_dir; // data/ and runs/ below it
    int rounds = 5;
    std::vector<std::string> only; // ids to run; empty: all
};

struct LookupTrace {
    std::string unavailable;
    std::uint32_t index_blocks = 0, record_blocks = 0, header_reads = 0, height = 0;
};

struct WriteTrace {
    std::string unavailable;
    std::vector<long long> writes; // bytes of each write to the user file
};

// The size sweep: the 1 GiB log made longer by each of these byte counts
// in turn, the runs' ids on two processors and on all.
constexpr std::uint64_t kSweepSizes = 32;
const std::vector<std::uint64_t>& sweep_extra_bytes();
std::string sweep_id_two_processors(std::uint64_t extra);
std::string sweep_id_all_processors(std::uint64_t extra);

// The processors a run may use: every one the benchmark may, or the first
// one or two of them, the reference tool pinned alike (taskset).
enum class Processors { kAll, kOne, kTwo };

class Suite {
public:
    Suite(SuiteOptions options, Dataset data);

    // One untimed round that checks every command's exit status, then the
    // timed rounds: each round runs every command (once, or `repeat` times
    // in turn with its neighbours), so the two sides of a comparison are
    // measured close together and under the same conditions. Every other
    // round goes through the commands backwards, so that a drift of the
    // machine's speed during the run does not favour one side. Where a
    // command's runs spread widely, up to as many rounds again follow.
    void run(std::ostream& log);

    // Runs one command under `perf record` and writes the flat profile
    // (self time per function) to report_path. Returns false and says why
    // on log when it could not.
    bool profile(const std::string& id, const std::string& report_path, std::ostream& log);

    const Bench* find(const std::string& id) const;
    const LookupTrace& lookup_trace() const { return trace_; }
    const LookupTrace& unlisted_lookup_trace() const { return unlisted_trace_; }
    const WriteTrace& user_write_trace() const { return write_trace_; }
    const std::vector<Bench>& benches() const { return benches_; }

private:
    void make_run_directories();
    void add_log_runs();
    void add_size_sweep();
    Bench& add_credit_run(std::string id, std::string label, Processors processors, const std::string& dir,
                          std::uint32_t caller);
    void add_user_file_runs();
    void add_lockout_runs();
    void build_lookup_database(std::ostream& log);
    void trace_lookup();
    LookupTrace trace_lookup_of(const Bench& check, const std::string& trace_file);
    void trace_user_write();
    // Runs the command once under strace; returns why not, or "" when the
    // trace is in trace_file.
    std::string run_traced(const Bench& b, const std::string& calls, const std::string& trace_file);
    Bench& add(std::string id, std::string label, std::vector<std::string> argv);
    void warm_page_cache(std::ostream& log) const;
    void check_round(std::ostream& log);
    void timed_round(bool backwards);
    bool has_wide_spread() const;
    void run_once(Bench& b);

    SuiteOptions options_;
    Dataset data_;
    std::string runs_;
    std::string vorplund_, lockout_;
    std::vector<Bench> benches_;
    LookupTrace trace_, unlisted_trace_;
    WriteTrace write_trace_;
};

// Median of the samples' wall times; nullopt when there are none.
std::optional<double> median_seconds(const Bench& b);

} // namespace bench
