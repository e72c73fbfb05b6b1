#include "suite.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "block_reads.h"
#include "trace.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// The options a BBS batch file would give: credits for both kinds of
// message, and a quiet end so that no key is awaited.
const std::vector<std::string> kCreditOptions = {"/rpub1", "/rprv1", "/q"};

// A hard link avoids copying logs of up to 1 GiB but works only within one file system, hence the
// copy as a second way. A link shares its content with the source, so a write in place through
// either name shows in both.
void link_or_copy(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec)
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The work file that the BBS leaves for each run: the caller number,
// 4 bytes little-endian. The credit run deletes it, so it is made anew
// before every run.
void write_work_file(const std::string& dir, std::uint32_t caller)
{
    // Shifting fixes the byte order whatever the host's own is: caller 0x00012345 becomes 45 23 01
    // 00.
    unsigned char bytes[4] = {static_cast<unsigned char>(caller), static_cast<unsigned char>(caller >> 8),
                              static_cast<unsigned char>(caller >> 16), static_cast<unsigned char>(caller >> 24)};
    std::ofstream out(dir + "/vorplund.tmp", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    if (!out)
        throw std::runtime_error("cannot write the work file in " + dir);
}

// Removes the entries but keeps the directory itself, which the commands need as their working
// directory.
void empty_directory(const std::string& dir)
{
    for (const auto& entry : fs::directory_iterator(dir))
        fs::remove_all(entry.path());
}

// Reads the file once from its start, after dropping what the page cache
// held of it. The sizes of the pages the cache keeps a file in decide how
// fast a mapping of it is (a 2 MiB page is mapped by one entry, a 4 KiB
// one by one of its own), and they come from the way the file was last
// brought in: pages faulted in by a mapping or appended by small writes
// stay small, a sequential read leaves large ones. Brought in afresh by
// one sequential read, every data file is held the same way in each
// benchmark, whatever ran on it before.
void read_whole_file(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Dirty pages are not dropped: the runs write the user files.
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    static char buf[1 << 20];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
}

// Trailing line ends and blanks go first, or the text after the last line break would be empty:
// "a\nbad option\r\n" gives "bad option".
std::string last_line(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    std::size_t cut = text.find_last_of("\r\n");
    if (cut != std::string::npos)
        text.erase(0, cut + 1);
    // Keeps the end of an overlong line, at most 120 characters, so that the reason still fits in
    // a table row.
    if (text.size() > 120)
        text.erase(0, text.size() - 120);
    return text;
}

// The order of the tests matters: a command that never started has no exit status of its own, and
// one killed at its time limit would otherwise show as exit 137, which is 128 plus SIGKILL's 9.
std::string describe_failure(const RunResult& r)
{
    if (!r.started)
        return "failed: " + r.error;
    if (r.timed_out)
        return "failed: timed out";
    std::string text = "failed: exit " + std::to_string(r.exit_code);
    std::string tail = last_line(r.output);
    if (!tail.empty())
        text += ": " + tail;
    return text;
}

RunResult run_setup(std::vector<std::string> argv, const std::string& cwd)
{
    Invocation command;
    command.argv = std::move(argv);
    command.cwd = cwd;
    // The output is kept so that describe_failure() can quote its last line.
    command.output = Output::Capture;
    return run_process(command);
}

} // namespace

Suite::Suite(SuiteOptions options, Dataset data) : options_(std::move(options)), data_(std::move(data))
{
    runs_ = options_.scratch_dir + "/runs";
    vorplund_ = options_.bin_dir + "/vorplund";
    lockout_ = options_.bin_dir + "/lockout";
    make_run_directories();
    add_log_runs();
    add_size_sweep();
    add_user_file_runs();
    add_lockout_runs();
    if (!options_.only.empty())
        for (auto& b : benches_)
            if (std::find(options_.only.begin(), options_.only.end(), b.id) == options_.only.end())
                b.unavailable = "not selected";
}

void Suite::make_run_directories()
{
    fs::remove_all(runs_);
    auto bbs_dir = [&](const std::string& name, const std::string& log, const std::string& users) {
        std::string dir = runs_ + "/" + name;
        fs::create_directories(dir);
        link_or_copy(log, dir + "/callers.log");
        link_or_copy(users, dir + "/sfusers.dat");
    };
    bbs_dir("log-64m", data_.log_64m.path, data_.users_10k);
    bbs_dir("log-256m", data_.log_256m.path, data_.users_10k);
    bbs_dir("log-1g", data_.log_1g.path, data_.users_10k);
    bbs_dir("log-64m-one", data_.log_64m_one.path, data_.users_10k);
    bbs_dir("log-1g-one", data_.log_1g_one.path, data_.users_10k);
    bbs_dir("users-1m", data_.log_small.path, data_.users_1m);
    bbs_dir("log-64k", data_.log_small.path, data_.users_10k);
    bbs_dir("log-1m", data_.log_1m.path, data_.users_10k);
    // The size sweep's log is a copy of the 1 GiB log whose end each run
    // sets (set_sweep_size).
    fs::create_directories(runs_ + "/sweep");
    fs::copy_file(data_.log_1g.path, runs_ + "/sweep/callers.log");
    link_or_copy(data_.users_10k, runs_ + "/sweep/sfusers.dat");
    fs::create_directories(runs_ + "/lockout-check");
    fs::create_directories(runs_ + "/lockout-import");
    fs::create_directories(runs_ + "/sort");
}

// Checks at registration whether the programs exist, so that a missing one shows up as a reason
// and not as a failed run. The callers here finish with the returned reference before they add the
// next command, as a growing container may move its elements.
Bench& Suite::add(std::string id, std::string label, std::vector<std::string> argv)
{
    Bench b;
    b.id = std::move(id);
    b.label = std::move(label);
    b.command.argv = std::move(argv);
    // A command pinned with taskset is missing when taskset or it is.
    for (std::size_t i : {std::size_t{0}, std::size_t{3}}) {
        // With taskset the line reads taskset, -c, number, program, so the real program is at
        // index 3. Without it, index 3 is only an argument or does not exist.
        if (i > 0 && b.command.argv[0] != "taskset")
            break;
        const std::string& program = b.command.argv[i];
        // A name with a slash is a path to a program of this project's build and gives "not
        // built"; a bare name is a tool looked up along PATH. The first reason found is kept.
        if (b.unavailable.empty() && !is_executable(program))
            b.unavailable = program.find('/') != std::string::npos ? "not built" : program + " missing";
    }
    benches_.push_back(std::move(b));
    return benches_.back();
}

namespace {

std::vector<std::string> pinned(Processors processors, std::vector<std::string> argv)
{
    if (processors == Processors::kAll)
        return argv;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        CPU_SET(0, &cpus);
    std::string list;
    const int wanted = processors == Processors::kOne ? 1 : 2;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu)
        if (CPU_ISSET(cpu, &cpus)) {
            list += (taken++ > 0 ? "," : "") + std::to_string(cpu);
        }
    argv.insert(argv.begin(), {"taskset", "-c", list});
    return argv;
}

const char* on_what(Processors processors)
{
    switch (processors) {
    case Processors::kOne:
        return ", on one processor";
    case Processors::kTwo:
        return ", on two processors";
    case Processors::kAll:
        break;
    }
    return "";
}

// Sets the sweep's log to `base` bytes of the 1 GiB log and `extra` more:
// lines of x, the last one without its line end when it is cut short. Only
// the pages at the end change, so the page cache stays warm.
void set_sweep_size(const std::string& path, std::uint64_t base, std::uint64_t extra)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    std::string tail;
    while (tail.size() < extra)
        tail += std::string(62, 'x') + "\r\n";
    tail.resize(extra);
    bool done = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(base)) == 0 &&
                ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(base)) == static_cast<ssize_t>(tail.size());
    if (fd >= 0)
        ::close(fd);
    if (!done)
        throw std::runtime_error("cannot set the size of " + path);
}

std::string sweep_id(Processors processors, std::uint64_t extra)
{
    return std::string(processors == Processors::kTwo ? "sweep-two-cpu-" : "sweep-") + std::to_string(extra);
}

} // namespace

const std::vector<std::uint64_t>& sweep_extra_bytes()
{
    // 32 sizes from 1 to 4,000 bytes past the 1 GiB log's end, so that the
    // parts' starts and the last read fall at every few places in a page.
    static const std::vector<std::uint64_t> extra = [] {
        std::vector<std::uint64_t> all;
        for (std::uint64_t i = 0; i < kSweepSizes; ++i)
            all.push_back(1 + i * 129);
        return all;
    }();
    return extra;
}


std::string sweep_id_two_processors(std::uint64_t extra) { return sweep_id(Processors::kTwo, extra); }
std::string sweep_id_all_processors(std::uint64_t extra) { return sweep_id(Processors::kAll, extra); }

void Suite::add_log_runs()
{
    const Processors kEach[] = {Processors::kAll, Processors::kOne, Processors::kTwo};
    for (Processors p : kEach) {
        const std::string id = std::string("wc-1g") + (p == Processors::kOne ? "-one-cpu" : p == Processors::kTwo ? "-two-cpu" : "");
        add(id, std::string("wc -l, 1 GiB log") + on_what(p), pinned(p, {"wc", "-l", data_.log_1g.path}));
    }
    // A few milliseconds each: many samples per round, taken in turn.
    constexpr int kSmallRunsPerRound = 10;
    struct LogRun {
        const char* id;
        const char* label;
        const LogData* log;
        const char* dir;
        bool at_end;
        Output output;
        Processors processors = Processors::kAll;
        int repeat = 1;
    };
    const LogRun runs[] = {
        {"vpl-end-1g", "vorplund, 1 GiB log, block near end", &data_.log_1g, "log-1g", true, Output::Null},
        {"vpl-start-1g", "vorplund, 1 GiB log, one block from the start", &data_.log_1g_one, "log-1g-one", false,
         Output::Null},
        {"vpl-end-256m", "vorplund, 256 MiB log, block near end", &data_.log_256m, "log-256m", true, Output::Null},
        {"vpl-end-64m", "vorplund, 64 MiB log, block near end", &data_.log_64m, "log-64m", true, Output::Null},
        {"vpl-start-64m", "vorplund, 64 MiB log, one block from the start", &data_.log_64m_one, "log-64m-one", false,
         Output::Null},
        {"vpl-end-1g-tty", "vorplund, 1 GiB log, block near end, on a terminal", &data_.log_1g, "log-1g", true,
         Output::Terminal},
        {"vpl-end-1g-one-cpu", "vorplund, 1 GiB log, block near end, on one processor", &data_.log_1g, "log-1g", true,
         Output::Null, Processors::kOne},
        {"vpl-start-1g-one-cpu", "vorplund, 1 GiB log, one block, on one processor", &data_.log_1g_one,
         "log-1g-one", false, Output::Null, Processors::kOne},
        {"vpl-end-1g-two-cpu", "vorplund, 1 GiB log, block near end, on two processors", &data_.log_1g, "log-1g",
         true, Output::Null, Processors::kTwo},
        {"vpl-start-1g-two-cpu", "vorplund, 1 GiB log, one block, on two processors", &data_.log_1g_one,
         "log-1g-one", false, Output::Null, Processors::kTwo},
        {"vpl-64k", "vorplund, 64 KiB log, block near end", &data_.log_small, "log-64k", true, Output::Null,
         Processors::kAll, kSmallRunsPerRound},
        {"vpl-1m", "vorplund, 1 MiB log, block near end", &data_.log_1m, "log-1m", true, Output::Null,
         Processors::kAll, kSmallRunsPerRound},
    };
    for (const auto& r : runs) {
        if (r.log == &data_.log_small)
            add("wc-64k", "wc -l, 64 KiB log", {"wc", "-l", data_.log_small.path}).repeat = kSmallRunsPerRound;
        if (r.log == &data_.log_1m)
            add("wc-1m", "wc -l, 1 MiB log", {"wc", "-l", data_.log_1m.path}).repeat = kSmallRunsPerRound;
        add_credit_run(r.id, r.label, r.processors, runs_ + "/" + r.dir, r.at_end ? r.log->end_caller : r.log->start_caller)
            .command.output = r.output;
        benches_.back().repeat = r.repeat;
    }
}

Bench& Suite::add_credit_run(std::string id, std::string label, Processors processors, const std::string& dir,
                             std::uint32_t caller)
{
    std::vector<std::string> argv = {vorplund_};
    argv.insert(argv.end(), kCreditOptions.begin(), kCreditOptions.end());
    Bench& b = add(std::move(id), std::move(label), pinned(processors, argv));
    b.command.cwd = dir;
    b.prepare = [dir, caller] { write_work_file(dir, caller); };
    return b;
}

void Suite::add_size_sweep()
{
    // The target is the slowest of 32 medians over the fastest: the extremes
    // of 32 samples of the noise, which a median of a few runs leaves at
    // 10 to 20 % apart on a quiet machine with no size slower than another
    // (the slowest and fastest sizes change from one benchmark to the
    // next). Three runs of each size a round, taken in turn, narrow that
    // noise; a size that is slower by itself stays slower in every run.
    constexpr int kSweepRunsPerRound = 3;
    const std::string dir = runs_ + "/sweep";
    const std::string log = dir + "/callers.log";
    const std::uint64_t base = data_.log_1g.bytes;
    const std::uint32_t caller = data_.log_1g.end_caller;
    for (Processors p : {Processors::kTwo, Processors::kAll}) {
        for (std::uint64_t extra : sweep_extra_bytes()) {
            Bench& b = add_credit_run(sweep_id(p, extra),
                                      "vorplund, 1 GiB + " + std::to_string(extra) + " bytes, block near end" + on_what(p),
                                      p, dir, caller);
            b.prepare = [dir, log, base, extra, caller] {
                set_sweep_size(log, base, extra);
                write_work_file(dir, caller);
            };
            b.repeat = kSweepRunsPerRound;
        }
    }
}

void Suite::add_user_file_runs()
{
    add("cat-users-1m", "cat, user file of 1,000,000 records", {"cat", data_.users_1m});
    add_credit_run("vpl-users-1m", "vorplund, user file of 1,000,000 records, caller last", Processors::kAll,
                   runs_ + "/users-1m", data_.log_small.end_caller);
}

void Suite::add_lockout_runs()
{
    // A lookup takes a few milliseconds: many samples per round.
    constexpr int kLookupsPerRound = 20;
    // This and the next command must stay neighbours with the same repeat count, so that
    // timed_round() runs them in turn.
    Bench& check = add("lockout-check", "lockout check, 1,000,000 names", {lockout_, "check", data_.lockout_probe});
    check.command.cwd = runs_ + "/lockout-check";
    check.repeat = kLookupsPerRound;

    // The dash only fills the argument when there is no database; the command is then marked
    // unavailable and not run. The name goes into the SQL text as it stands, so it must not
    // contain a single quote.
    Bench& sql = add("sqlite-check", "sqlite3, indexed table of the same names",
                     {"sqlite3", "-batch", "-readonly", data_.lockout_sqlite.empty() ? "-" : data_.lockout_sqlite,
                      "SELECT EXISTS(SELECT 1 FROM lockout WHERE name = '" + data_.lockout_probe + "');"});
    if (data_.lockout_sqlite.empty())
        sql.unavailable = "sqlite3 missing";
    sql.repeat = kLookupsPerRound;

    Bench& import = add("lockout-import", "lockout import, 1,000,000 names", {lockout_, "import", data_.lockout_list});
    import.command.cwd = runs_ + "/lockout-import";
    std::string dir = import.command.cwd;
    std::string tool = lockout_;
    import.prepare = [dir, tool] {
        // Every import starts from a newly created, empty database. Otherwise the second run would
        // meet the names that the first one had stored.
        empty_directory(dir);
        RunResult r = run_setup({tool, "create"}, dir);
        // In the check and the timed rounds the exception is caught and becomes this command's
        // reason, while the other commands go on.
        if (r.exit_code != 0)
            throw std::runtime_error("lockout create " + describe_failure(r));
    };

    add("sort-u", "sort -u, the same names", {"sort", "-u", data_.lockout_list, "-o", runs_ + "/sort/sorted.txt"});
}

const Bench* Suite::find(const std::string& id) const
{
    for (const auto& b : benches_)
        if (b.id == id)
            return &b;
    return nullptr;
}

void Suite::warm_page_cache(std::ostream& log) const
{
    log << "reading the data once so that the page cache is warm\n";
    for (const auto& path : {data_.log_64m.path, data_.log_256m.path, data_.log_1g.path, data_.log_64m_one.path,
                             data_.log_1g_one.path, data_.log_small.path, data_.log_1m.path, runs_ + "/sweep/callers.log",
                             data_.users_10k, data_.users_1m, data_.lockout_list, data_.lockout_sqlite})
        if (!path.empty())
            read_whole_file(path);
}

// Finds broken commands before any time is spent on rounds. A failure removes only the command
// concerned.
void Suite::check_round(std::ostream& log)
{
    for (auto& b : benches_) {
        if (!b.unavailable.empty())
            continue;
        // endl flushes, so the log names the command that is running even if it hangs.
        log << "  check " << b.id << std::endl;
        try {
            if (b.prepare)
                b.prepare();
            RunResult r = run_process(b.command);
            if (r.started && !r.timed_out && r.exit_code == b.expected_exit)
                continue;
            // Run it again with its output kept, to say why it failed.
            if (b.prepare)
                b.prepare();
            // Works on a copy, so the timed runs keep their own kind of output.
            Invocation capture = b.command;
            capture.output = Output::Capture;
            RunResult again = run_process(capture);
            // The second run is quoted only if it failed as well. When it succeeds, the first
            // result is the one that explains the mark.
            b.unavailable = describe_failure(again.started && again.exit_code != b.expected_exit ? again : r);
        } catch (const std::exception& e) {
            b.unavailable = std::string("failed: ") + e.what();
        }
    }
}

// Fills the working directory of lockout-check, and does nothing when that command is unavailable.
// Both run() and profile() need it before the first lookup.
void Suite::build_lookup_database(std::ostream& log)
{
    Bench* check = nullptr;
    for (auto& b : benches_)
        if (b.id == "lockout-check")
            check = &b;
    if (check == nullptr || !check->unavailable.empty())
        return;
    log << "building the lock-out database of 1,000,000 names for the lookups\n";
    const std::string& dir = check->command.cwd;
    empty_directory(dir);
    RunResult r = run_setup({lockout_, "create"}, dir);
    // The import is tried only after a successful create, so r holds whichever step failed first.
    if (r.exit_code == 0)
        r = run_setup({lockout_, "import", data_.lockout_list}, dir);
    if (r.exit_code != 0)
        check->unavailable = "database set-up " + describe_failure(r);
}

void Suite::run(std::ostream& log)
{
    // The database comes first because the check round already looks a name up in it.
    build_lookup_database(log);
    warm_page_cache(log);
    log << "checking every command once (not timed)\n";
    check_round(log);
    for (int round = 1; round <= options_.rounds; ++round) {
        log << "round " << round << " of " << options_.rounds << std::endl;
        // Odd rounds go forwards and even ones backwards, so that a steady drift of the machine's
        // speed does not always fall on the same commands.
        timed_round(round % 2 == 0);
    }
    // A wide spread says that the machine's load moved while a command ran:
    // its median needs more samples. Whole rounds, so that both sides of
    // each comparison keep being measured under the same conditions.
    for (int extra = 1; extra <= options_.rounds && has_wide_spread(); ++extra) {
        log << "extra round " << extra << " (a wide spread)" << std::endl;
        // Carries the alternation on: after 5 rounds the first extra one counts as the sixth and
        // runs backwards. At most as many rounds are added as were asked for.
        timed_round((options_.rounds + extra) % 2 == 0);
    }
    // Tracing slows a command down, so it comes after the timed rounds and adds no samples.
    trace_lookup();
    trace_user_write();
}

bool Suite::has_wide_spread() const
{
    // The slowest run of a command taking more than half again the fastest.
    constexpr double kWide = 1.5;
    for (const auto& b : benches_) {
        if (b.samples.size() < 2)
            continue;
        auto [lo, hi] = std::minmax_element(b.samples.begin(), b.samples.end(),
                                            [](const RunResult& x, const RunResult& y) { return x.seconds < y.seconds; });
        // Runs of 0.10 s and 0.16 s differ by a factor of 1.6 and count as wide; 0.10 s and 0.14 s
        // do not. One such command is enough.
        if (hi->seconds > kWide * lo->seconds)
            return true;
    }
    return false;
}

void Suite::timed_round(bool backwards)
{
    // Groups of neighbours with the same repeat count above 1 take turns.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    // Each group is a half-open range [i, j). A command with a repeat count of 1 forms a group
    // alone, even beside others with the same count.
    for (std::size_t i = 0; i < benches_.size();) {
        std::size_t j = i + 1;
        while (benches_[i].repeat > 1 && j < benches_.size() && benches_[j].repeat == benches_[i].repeat)
            ++j;
        groups.emplace_back(i, j);
        i = j;
    }
    if (backwards)
        std::reverse(groups.begin(), groups.end());
    // Within a group every command runs once before any runs again. For the group [2, 4), first +
    // last - 1 - m turns the order 2, 3 into 3, 2 when going backwards.
    for (auto [first, last] : groups)
        for (int k = 0; k < benches_[first].repeat; ++k)
            for (std::size_t m = first; m < last; ++m)
                run_once(benches_[backwards ? first + last - 1 - m : m]);
}

// Adds one sample or, on failure, a reason that keeps the command out of the rounds still to come.
// Samples taken before the failure stay in place.
void Suite::run_once(Bench& b)
{
    if (!b.unavailable.empty())
        return;
    try {
        if (b.prepare)
            b.prepare();
    } catch (const std::exception& e) {
        b.unavailable = std::string("failed: ") + e.what();
        return;
    }
    RunResult r = run_process(b.command);
    if (!r.started || r.timed_out || r.exit_code != b.expected_exit) {
        b.unavailable = describe_failure(r);
        return;
    }
    b.samples.push_back(std::move(r));
}

// Returns an empty string on success and otherwise the reason, ready to be stored as the trace's
// own unavailable text.
std::string Suite::run_traced(const Bench& b, const std::string& calls, const std::string& trace_file)
{
    if (!b.unavailable.empty())
        return b.unavailable;
    if (!is_executable("strace"))
        return "strace missing";
    Invocation command = b.command;
    // The -y option prints the path behind each descriptor, which lets the reader of the trace
    // pick out one file; -s 0 leaves out the data, since only calls and sizes matter.
    command.argv = {"strace", "-f", "-qq", "-y", "-s", "0", "-e", "trace=" + calls, "-o", trace_file};
    command.argv.insert(command.argv.end(), b.command.argv.begin(), b.command.argv.end());
    try {
        if (b.prepare)
            b.prepare();
    } catch (const std::exception& e) {
        return std::string("failed: ") + e.what();
    }
    RunResult r = run_process(command);
    // strace ends with the exit status of the command it traces, so the expected status of the
    // plain run applies here too.
    if (!r.started || r.exit_code != b.expected_exit)
        return "strace run " + describe_failure(r);
    return {};
}

// The lookup of a listed name, and of a name not listed, whose answer the
// check confirms from the keys on both sides of where it would stand.
void Suite::trace_lookup()
{
    const Bench* check = find("lockout-check");
    trace_ = trace_lookup_of(*check, runs_ + "/lookup.trace");
    Bench unlisted = *check;
    unlisted.command.argv.back() = data_.lockout_absent;
    unlisted.expected_exit = 1;
    unlisted_trace_ = trace_lookup_of(unlisted, runs_ + "/lookup-unlisted.trace");
}

LookupTrace Suite::trace_lookup_of(const Bench& check, const std::string& trace_file)
{
    LookupTrace trace;
    trace.unavailable = run_traced(check, "read,pread64", trace_file);
    if (!trace.unavailable.empty())
        return trace;
    try {
        LockoutGeometry g = read_lockout_geometry(check.command.cwd);
        std::ifstream in(trace_file);
        BlockReads reads = count_block_reads(in, g);
        trace.index_blocks = reads.index_blocks;
        trace.record_blocks = reads.record_blocks;
        trace.header_reads = reads.header_reads;
        trace.height = g.height;
    } catch (const std::exception& e) {
        trace.unavailable = std::string("failed: ") + e.what();
    }
    return trace;
}

void Suite::trace_user_write()
{
    std::string trace_file = runs_ + "/user-write.trace";
    write_trace_.unavailable = run_traced(*find("vpl-users-1m"), "write,pwrite64,writev,pwritev", trace_file);
    if (!write_trace_.unavailable.empty())
        return;
    std::ifstream in(trace_file);
    // The name must be the one under which make_run_directories() places the user file; writes to
    // other files are not wanted here.
    write_trace_.writes = write_sizes(in, "sfusers.dat");
}

bool Suite::profile(const std::string& id, const std::string& report_path, std::ostream& log)
{
    if (id == "lockout-check")
        build_lookup_database(log);
    // Looked up after the database has been built, since a failure there sets the reason tested
    // next.
    const Bench* found = find(id);
    if (found == nullptr || !found->unavailable.empty()) {
        log << "cannot profile " << id << ": " << (found == nullptr ? "no such command" : found->unavailable) << "\n";
        return false;
    }
    if (!is_executable("perf")) {
        log << "cannot profile: perf missing (Debian package linux-perf)\n";
        return false;
    }
    // A copy takes the perf prefix, so the registered command stays as it was.
    Bench b = *found;
    std::string data = runs_ + "/" + id + ".perf";
    // The two dashes end perf's own options; what follows belongs to the profiled command.
    std::vector<std::string> argv = {"perf", "record", "-q", "-o", data, "--"};
    argv.insert(argv.end(), b.command.argv.begin(), b.command.argv.end());
    b.command.argv = argv;
    warm_page_cache(log);
    if (b.prepare)
        b.prepare();
    RunResult r = run_process(b.command);
    if (!r.started || r.exit_code != b.expected_exit) {
        log << "perf record " << describe_failure(r) << "\n";
        return false;
    }
    Invocation report;
    // The pipe drops comment and blank lines and cuts the rest to 150 columns. Both paths stand in
    // single quotes for the shell, so they may contain spaces but no single quote.
    report.argv = {"sh", "-c",
                   "perf report -i '" + data + "' --stdio --no-children -g none --percent-limit 0.5 --sort dso,sym "
                   "2>/dev/null | grep -v '^#' | grep -v '^$' | cut -c1-150 > '" + report_path + "'"};
    RunResult rr = run_process(report);
    if (rr.exit_code != 0) {
        log << "perf report " << describe_failure(rr) << "\n";
        return false;
    }
    log << "profile of " << b.label << " (" << r.seconds << " s under perf) in " << report_path << "\n";
    return true;
}

// An even number of samples gives the mean of the middle two: 1, 2, 3 and 10 s make 2.5 s, so one
// slow run hardly moves the figure. Sorting a separate list leaves the samples in the order they
// were taken.
std::optional<double> median_seconds(const Bench& b)
{
    if (b.samples.empty())
        return std::nullopt;
    std::vector<double> t;
    for (const auto& s : b.samples)
        t.push_back(s.seconds);
    std::sort(t.begin(), t.end());
    std::size_t n = t.size();
    return n % 2 == 1 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

} // namespace bench
