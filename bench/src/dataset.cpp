/*
 * Builds the benchmark's input files under root/data and reuses them in later runs.
 * prepare_dataset asks for one file after another; ensure compares the stamp beside the file with
 * a text describing what is wanted, and runs the generator when the text or the file's size does
 * not match. A new parameter that changes a file's content therefore has to go into that text as
 * well. For logs the stamp also stores the end caller's number, which only the generator reports.
 * The lock-out list must exist before the SQLite database, which is imported from it.
 */
#include "dataset.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "callers_log.h"
#include "lockout_list.h"
#include "names.h"
#include "process.h"
#include "user_file.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// Raise whenever a generator's output changes, so old data is made again.
constexpr int kGeneratorVersion = 3;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint32_t kLockoutNames = 1000000;

// "key=value" fields of a stamp after its first line.
struct Stamp {
    // Empty when no stamp matched, which is how ensure knows that it has to generate.
    std::string what;
    std::uint64_t bytes = 0;
    std::uint32_t end_caller = 0;
};

std::string stamp_path(const std::string& path) { return path + ".stamp"; }

std::string stamp_header(const std::string& what)
{
    return "vpl-bench-data " + std::to_string(kGeneratorVersion) + " " + what;
}

// The stamp when it describes the file as it is now; an empty one otherwise.
Stamp read_stamp(const std::string& path, const std::string& what)
{
    Stamp stamp;
    std::ifstream in(stamp_path(path));
    std::string header;
    // A missing stamp, an empty one and one with other parameters all end the same way: an empty
    // Stamp, so the file is made again.
    if (!in || !std::getline(in, header) || header != stamp_header(what))
        return {};
    std::string field;
    while (in >> field) {
        auto eq = field.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = field.substr(0, eq);
        // The value is parsed before the key is looked at, so each field has to hold a number,
        // even under a key that is ignored here; stoull throws otherwise.
        std::uint64_t value = std::stoull(field.substr(eq + 1));
        if (key == "bytes")
            stamp.bytes = value;
        else if (key == "end_caller")
            stamp.end_caller = static_cast<std::uint32_t>(value);
    }
    std::error_code ec;
    // file_size runs first because it sets ec, which the right-hand test then reads; a stamp whose
    // data file has gone counts as stale.
    if (fs::file_size(path, ec) != stamp.bytes || ec)
        return {};
    stamp.what = what;
    return stamp;
}

// The size comes from the file on disk, so the data must already be complete under its final name.
void write_stamp(const std::string& path, const std::string& what, std::uint32_t end_caller = 0)
{
    std::ofstream out(stamp_path(path));
    out << stamp_header(what) << "\nbytes=" << fs::file_size(path) << "\nend_caller=" << end_caller << "\n";
    if (!out)
        throw std::runtime_error("cannot write " + stamp_path(path));
}

// Runs make() when the file is missing or stale, timing it for the log.
template <typename Make>
Stamp ensure(const std::string& path, const std::string& what, std::ostream& log, Make make)
{
    Stamp stamp = read_stamp(path, what);
    if (!stamp.what.empty())
        return stamp;
    log << "generating " << fs::path(path).filename().string() << " ..." << std::flush;
    auto start = std::chrono::steady_clock::now();
    std::uint32_t end_caller = make();
    // Written only after make() has returned: a generator that throws leaves no new stamp, and the
    // next run tries again.
    write_stamp(path, what, end_caller);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    log << " " << took.count() << " s\n";
    return read_stamp(path, what);
}

LogData ensure_log(const std::string& dir, const std::string& name, std::uint64_t bytes, std::ostream& log,
                   LogShape shape = LogShape::kBlockPerCall)
{
    LogData data;
    data.path = dir + "/" + name;
    // Each size gets its own seed, and both shapes of one size share it: 64 KiB is 0x10000, which
    // gives 0x5EEE0000.
    std::uint64_t seed = 0x5EED0000 + bytes;
    std::string what = "callers-log target=" + std::to_string(bytes) + " seed=" + std::to_string(seed);
    if (shape == LogShape::kOneBlock)
        what += " one-block";
    Stamp stamp = ensure(data.path, what, log,
                         [&] { return write_callers_log(data.path, bytes, seed, shape).end_caller; });
    data.bytes = stamp.bytes;
    data.start_caller = 1;
    data.end_caller = stamp.end_caller;
    return data;
}

std::string ensure_users(const std::string& dir, const std::string& name, std::uint32_t count,
                         const std::vector<std::string_view>& last_names, std::ostream& log)
{
    std::string path = dir + "/" + name;
    std::string what = "user-file records=" + std::to_string(count);
    for (auto n : last_names) {
        what += " last=";
        // Keeps each name one word in the stamp: "EDNA VANTERPOOL" becomes last=EDNA_VANTERPOOL.
        for (char c : n)
            what += c == ' ' ? '_' : c;
    }
    ensure(path, what, log, [&] {
        write_user_file(path, count, last_names, 0x05E45000 + count);
        return 0u;
    });
    return path;
}

// Builds under a .part name and renames at the end, so that db never names a half-built database.
void build_sqlite(const std::string& db, const std::string& list)
{
    std::string part = db + ".part";
    std::string script = db + ".sql";
    // sqlite3 would open a leftover from an interrupted build, and CREATE TABLE would then fail on
    // the table already in it.
    fs::remove(part);
    {
        // The scope closes the script, and so flushes it, before sqlite3 reads it as standard
        // input.
        std::ofstream sql(script);
        sql << "CREATE TABLE lockout(name TEXT NOT NULL);\n"
            << ".mode tabs\n"
            << ".import '" << list << "' lockout\n"
            << "CREATE INDEX lockout_name ON lockout(name);\n";
    }
    Invocation command;
    command.argv = {"sqlite3", "-batch", part};
    command.stdin_path = script;
    command.output = Output::Capture;
    RunResult r = run_process(command);
    // Removed before the result is checked, so that a failed build does not leave the script
    // behind.
    fs::remove(script);
    if (!r.started || r.exit_code != 0)
        throw std::runtime_error("sqlite3 could not build " + db + ": " + r.error + r.output);
    fs::rename(part, db);
}

} // namespace

Dataset prepare_dataset(const std::string& root, std::ostream& log)
{
    std::string dir = root + "/data";
    fs::create_directories(dir);
    Dataset d;
    d.log_64m = ensure_log(dir, "callers-64m.log", 64 * kMiB, log);
    d.log_256m = ensure_log(dir, "callers-256m.log", 256 * kMiB, log);
    d.log_1g = ensure_log(dir, "callers-1g.log", 1024 * kMiB, log);
    d.log_64m_one = ensure_log(dir, "callers-64m-one.log", 64 * kMiB, log, LogShape::kOneBlock);
    d.log_1g_one = ensure_log(dir, "callers-1g-one.log", 1024 * kMiB, log, LogShape::kOneBlock);
    d.log_small = ensure_log(dir, "callers-64k.log", 64 * 1024, log);
    d.log_1m = ensure_log(dir, "callers-1m.log", kMiB, log);
    d.users_10k = ensure_users(dir, "users-10k.dat", 10000, {kStartCallerName, kEndCallerName}, log);
    d.users_1m = ensure_users(dir, "users-1m.dat", 1000000, {kEndCallerName}, log);

    d.lockout_count = kLockoutNames;
    d.lockout_list = dir + "/lockout-1m.txt";
    ensure(d.lockout_list, "lockout-list names=" + std::to_string(kLockoutNames), log, [&] {
        write_lockout_list(d.lockout_list, kLockoutNames);
        return 0u;
    });
    // The probe is the name on the list's middle line, index 500,000.
    d.lockout_probe = lockout_list_name(kLockoutNames, kLockoutNames / 2);
    d.lockout_absent = lockout_unlisted_name(kLockoutNames);

    if (is_executable("sqlite3")) {
        d.lockout_sqlite = dir + "/lockout-1m.sqlite";
        // The stamp names only the count, so a change in the table or index made by build_sqlite
        // needs a new kGeneratorVersion.
        ensure(d.lockout_sqlite, "lockout-sqlite names=" + std::to_string(kLockoutNames), log, [&] {
            build_sqlite(d.lockout_sqlite, d.lockout_list);
            return 0u;
        });
    }
    return d;
}

} // namespace bench
