/*
 * Turns the samples and traces of a finished Suite into two tables: targets with their limits and
 * verdicts, then the commands' own times. print_report looks benches up by id and makes one Row
 * per target; a row without a figure carries the reason as its result. Verdicts are taken from the
 * unrounded figures, and the texts are only for display. print_report returns false when some row
 * says FAIL, so a target that could not be measured does not fail the run. print_machine stands
 * apart and reads its facts from the system.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/utsname.h>

namespace bench {

namespace {

struct Row {
    std::string target;
    // Empty when there is no figure; print_rows then shows "-".
    std::string measured;
    std::string limit;
    // print_report compares this text with "FAIL" exactly, so each place that sets a verdict has
    // to use the same spelling.
    std::string result; // "pass", "FAIL", or why it was not measured
};

std::string fixed(double value, int digits)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(digits) << value;
    return s.str();
}

// Takes KiB, the unit of max_rss_kib: 1536 gives "1.50 MiB".
std::string mib(long kib) { return fixed(static_cast<double>(kib) / 1024.0, 2) + " MiB"; }

// Why a bench has no figure, or empty when it has one.
std::string missing(const Bench* b)
{
    // The null test has to come first, since the later ones read the bench. An empty answer means
    // at least one sample exists, which is what lets callers dereference median_seconds without a
    // test of their own.
    if (b == nullptr)
        return "not built";
    if (!b->unavailable.empty())
        return b->unavailable;
    if (b->samples.empty())
        return "no samples";
    return {};
}

// The two commands of a comparison, and why it has no figure (the first
// command's reason first; empty when it has one).
struct Compared {
    // Either pointer may be null while why is not empty, so callers test why before they use them.
    const Bench* a;
    const Bench* b;
    std::string why;
};

Compared find_both(const Suite& s, const std::string& first, const std::string& second)
{
    const Bench* a = s.find(first);
    const Bench* b = s.find(second);
    std::string why = missing(a);
    return {a, b, why.empty() ? missing(b) : why};
}

// The whole run on a small log, the everyday case, is mostly the start
// and end of the program; it must cost little more than counting the
// log's lines.
constexpr double kSmallLogLimit = 1.2;

// Compares the median times of two benches, num over den; the row passes when the quotient is at
// most limit.
Row ratio(const Suite& s, const std::string& target, const std::string& num, const std::string& den, double limit)
{
    // True when the limit has no hundredths, so one decimal shows it in full: 1.5 × 10 is 15 and
    // prints "1.5", while 0.35 × 10 is 3.5, is cut to 3, differs, and prints "0.35".
    const bool tenths = limit * 10 == static_cast<double>(static_cast<long>(limit * 10));
    Row row{target, "", "<= " + fixed(limit, tenths ? 1 : 2) + " x", ""};
    auto [a, b, why] = find_both(s, num, den);
    if (!why.empty()) {
        row.result = why;
        return row;
    }
    double r = *median_seconds(*a) / *median_seconds(*b);
    row.measured = fixed(r, 2) + " x";
    // Uses r before rounding: 1.204 against a limit of 1.2 is shown as "1.20 x" and still fails.
    row.result = r <= limit ? "pass" : "FAIL";
    return row;
}

// The largest peak of all samples in KiB, not a median, so a single large run is enough to break a
// memory limit. Gives 0 when there are no samples.
long peak_rss(const Bench& b)
{
    long peak = 0;
    for (const auto& s : b.samples)
        peak = std::max(peak, s.max_rss_kib);
    return peak;
}

// The ids that memory_peak looks up. An id the suite does not know makes row 4a say "not built",
// and a run left out of this list has no part in that row's figure.
const char* const kCreditRuns[] = {"vpl-end-1g",         "vpl-start-1g",         "vpl-end-256m",
                                   "vpl-end-64m",        "vpl-start-64m",        "vpl-end-1g-tty",
                                   "vpl-end-1g-one-cpu", "vpl-start-1g-one-cpu", "vpl-end-1g-two-cpu",
                                   "vpl-start-1g-two-cpu", "vpl-64k",            "vpl-1m",
                                   "vpl-users-1m"};

Row memory_peak(const Suite& s)
{
    Row row{"4a peak resident size, every vorplund run", "", "<= 8.00 MiB", ""};
    long peak = 0;
    for (const char* id : kCreditRuns) {
        const Bench* b = s.find(id);
        std::string why = missing(b);
        if (!why.empty()) {
            // One run without a figure leaves the whole row without one, because a peak over the
            // remaining runs could pass while the absent run would not.
            row.result = why;
            return row;
        }
        peak = std::max(peak, peak_rss(*b));
    }
    row.measured = mib(peak);
    // Both sides are in KiB: the limit is 8192.
    row.result = peak <= 8 * 1024 ? "pass" : "FAIL";
    return row;
}

Row memory_growth(const Suite& s)
{
    Row row{"4b resident size, 1 GiB run - 64 MiB run", "", "<= 1.00 MiB", ""};
    // Starting at 0 means that a large run which peaks below its small one counts as no growth:
    // 3000 KiB against 3100 KiB leaves 0, not -100.
    long worst = 0;
    for (auto [big, small] : {std::pair{"vpl-end-1g", "vpl-end-64m"}, std::pair{"vpl-start-1g", "vpl-start-64m"}}) {
        auto [a, b, why] = find_both(s, big, small);
        if (!why.empty()) {
            row.result = why;
            return row;
        }
        worst = std::max(worst, peak_rss(*a) - peak_rss(*b));
    }
    row.measured = mib(worst);
    row.result = worst <= 1024 ? "pass" : "FAIL";
    return row;
}

// The slowest of the sweep's medians over the fastest: a log's size alone
// must not make a run slower.
Row size_sweep(const Suite& s, const std::string& target, std::string (*id_of)(std::uint64_t))
{
    // id_of turns a number of extra bytes into a bench id, so the same code serves the sweep on
    // all processors and the one on two.
    Row row{target, "", "<= 1.15 x", ""};
    double fastest = 0, slowest = 0;
    std::uint64_t fastest_extra = 0, slowest_extra = 0;
    for (std::uint64_t extra : sweep_extra_bytes()) {
        const Bench* b = s.find(id_of(extra));
        std::string why = missing(b);
        if (!why.empty()) {
            row.result = why;
            return row;
        }
        const double median = *median_seconds(*b);
        // A fastest of 0 stands for "nothing seen yet"; without that test no median could ever be
        // below the starting value.
        if (fastest == 0 || median < fastest) {
            fastest = median;
            fastest_extra = extra;
        }
        if (median > slowest) {
            slowest = median;
            slowest_extra = extra;
        }
    }
    const double r = slowest / fastest;
    // Names the extra bytes of both extremes as well as their times, so that a failing row shows
    // which log sizes to look at. Medians of 120 ms and 100 ms give 1.20 x, over the limit.
    row.measured = fixed(r, 2) + " x (" + fixed(slowest * 1000, 1) + " ms +" + std::to_string(slowest_extra) + ", " +
                   fixed(fastest * 1000, 1) + " ms +" + std::to_string(fastest_extra) + ")";
    row.result = r <= 1.15 ? "pass" : "FAIL";
    return row;
}

Row peak_ratio(const Suite& s, const std::string& target, const std::string& num, const std::string& den,
               double limit)
{
    // The limit is shown with one decimal here, unlike in ratio, so one with hundredths would
    // appear rounded.
    Row row{target, "", "<= " + fixed(limit, 1) + " x", ""};
    auto [a, b, why] = find_both(s, num, den);
    if (!why.empty()) {
        row.result = why;
        return row;
    }
    // Without the casts this would be an integer division: 3000 over 2000 KiB would give 1 instead
    // of 1.5.
    const double r = static_cast<double>(peak_rss(*a)) / static_cast<double>(peak_rss(*b));
    row.measured = fixed(r, 2) + " x";
    row.result = r <= limit ? "pass" : "FAIL";
    return row;
}

// A row whose figure comes from a trace: when the trace could not be taken
// its reason is the result, else measure fills in the row.
template <class Trace, class Measure>
Row traced_row(const Trace& t, Row row, Measure measure)
{
    // On this path the row keeps the fields the caller filled in, so a limit that measure works
    // out from the trace stays blank.
    if (!t.unavailable.empty())
        row.result = t.unavailable;
    else
        measure(t, row);
    return row;
}

// A listed name reads its path and its record. A name not listed reads the
// records of the keys on both sides of where it would stand, and the
// neighbouring leaf when that place is a leaf's edge.
Row lookup_reads(const LookupTrace& trace, const char* label, std::uint32_t extra_blocks)
{
    return traced_row(trace, {label, "", "", ""}, [extra_blocks](const LookupTrace& t, Row& row) {
        std::uint32_t blocks = t.index_blocks + t.record_blocks;
        // For a tree of height 4, a listed name may cost 5 blocks (4 index, 1 record) and a name
        // not listed 7 (4 on the path, 1 neighbouring leaf, 2 records).
        std::uint32_t limit = t.height + extra_blocks;
        row.measured = std::to_string(blocks) + " (" + std::to_string(t.index_blocks) + " index + " +
                       std::to_string(t.record_blocks) + " record)";
        row.limit = "<= height+" + std::to_string(extra_blocks) + " = " + std::to_string(limit);
        row.result = blocks <= limit ? "pass" : "FAIL";
    });
}

Row user_write(const Suite& s)
{
    // The balance alone goes back: bytes 116-117 of the caller's record.
    return traced_row(s.user_write_trace(), {"6b writes to the user file in that run", "", "1 of 2 bytes", ""},
                      [](const WriteTrace& t, Row& row) {
                          std::string sizes;
                          for (long long n : t.writes)
                              sizes += (sizes.empty() ? "" : ", ") + std::to_string(n);
                          row.measured = t.writes.empty() ? "none"
                                                          : std::to_string(t.writes.size()) + " of " + sizes + " bytes";
                          // Passes only for a single write of 2 bytes, which prints as "1 of 2
                          // bytes" like the limit. Writes of 2 and 128 bytes would print "2 of 2,
                          // 128 bytes" and fail.
                          row.result = t.writes.size() == 1 && t.writes[0] == 2 ? "pass" : "FAIL";
                      });
}

void print_rows(const std::vector<Row>& rows, std::ostream& out)
{
    // The starting widths are the lengths of the headings "Target", "Measured" and "Limit", so
    // short cells cannot make a column narrower than its heading.
    std::size_t w0 = 6, w1 = 8, w2 = 5;
    for (const auto& r : rows) {
        w0 = std::max(w0, r.target.size());
        w1 = std::max(w1, r.measured.size());
        w2 = std::max(w2, r.limit.size());
    }
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        out << std::left << std::setw(static_cast<int>(w0)) << a << "  " << std::setw(static_cast<int>(w1)) << b
            << "  " << std::setw(static_cast<int>(w2)) << c << "  " << d << "\n";
    };
    line("Target", "Measured", "Limit", "Result");
    line(std::string(w0, '-'), std::string(w1, '-'), std::string(w2, '-'), "------");
    for (const auto& r : rows)
        line(r.target, r.measured.empty() ? "-" : r.measured, r.limit, r.result);
}

void print_commands(const Suite& s, std::ostream& out)
{
    // The spacing matches the widths set below (60, 6, 11, 11, 11 and 12); change both together.
    out << "\nCommand                                                       runs  median ms     min ms     max ms    peak RSS\n";
    for (const auto& b : s.benches()) {
        // The sweep's runs are summed up by its rows.
        if (b.id.rfind("sweep-", 0) == 0)
            continue;
        // left and right stay in force on the stream, so the switch back to right is what lines up
        // the figures that follow.
        out << std::left << std::setw(60) << b.label << std::right;
        if (b.samples.empty()) {
            out << "  " << (b.unavailable.empty() ? "no samples" : b.unavailable) << "\n";
            continue;
        }
        // Both start from the first sample, which relies on the empty case having been dealt with
        // above.
        double lo = b.samples.front().seconds, hi = lo;
        for (const auto& r : b.samples) {
            lo = std::min(lo, r.seconds);
            hi = std::max(hi, r.seconds);
        }
        out << std::setw(6) << b.samples.size() << std::setw(11) << fixed(*median_seconds(b) * 1000, 1)
            << std::setw(11) << fixed(lo * 1000, 1) << std::setw(11) << fixed(hi * 1000, 1) << std::setw(12)
            << mib(peak_rss(b)) << "\n";
    }
}

} // namespace

bool print_report(const Suite& s, std::ostream& out)
{
    // Rows print in this order. In a ratio row the first id is divided by the second: a limit of
    // 0.2 allows 20 ms where wc -l takes 100 ms.
    std::vector<Row> rows = {
        ratio(s, "1  log scan, block near end of 1 GiB: vorplund / wc -l", "vpl-end-1g", "wc-1g", 0.2),
        ratio(s, "2  log scan, block at start of 1 GiB: vorplund / wc -l", "vpl-start-1g", "wc-1g", 0.35),
        ratio(s, "1p the same as 1 on one processor (both pinned)", "vpl-end-1g-one-cpu", "wc-1g-one-cpu", 1.0),
        ratio(s, "2p the same as 2 on one processor (both pinned)", "vpl-start-1g-one-cpu", "wc-1g-one-cpu", 2.0),
        ratio(s, "1t the same as 1 on two processors (both pinned)", "vpl-end-1g-two-cpu", "wc-1g-two-cpu", 0.6),
        ratio(s, "2t the same as 2 on two processors (both pinned)", "vpl-start-1g-two-cpu", "wc-1g-two-cpu", 1.1),
        size_sweep(s, "1s 32 sizes of 1 GiB, +1 to +4,000 bytes: slowest / fastest", sweep_id_all_processors),
        size_sweep(s, "1u the same on two processors", sweep_id_two_processors),
        ratio(s, "3  1 GiB run / 256 MiB run (block near end)", "vpl-end-1g", "vpl-end-256m", 4.4),
        ratio(s, "3b whole run on the 64 KiB log / wc -l of it", "vpl-64k", "wc-64k", kSmallLogLimit),
        ratio(s, "3c whole run on a 1 MiB log / wc -l of it", "vpl-1m", "wc-1m", kSmallLogLimit),
        memory_peak(s),
        memory_growth(s),
        ratio(s, "5  1 GiB run on a terminal / output to /dev/null", "vpl-end-1g-tty", "vpl-end-1g", 1.2),
        ratio(s, "6  user file of 1,000,000 records: vorplund / cat", "vpl-users-1m", "cat-users-1m", 1.0),
        user_write(s),
        ratio(s, "7a lockout check / sqlite3, 1,000,000 names", "lockout-check", "sqlite-check", 0.35),
        lookup_reads(s.lookup_trace(), "7b blocks read by one lookup, name listed", 1),
        lookup_reads(s.unlisted_lookup_trace(), "7b blocks read by one lookup, name not listed", 3),
        ratio(s, "8  lockout import / sort -u, 1,000,000 names", "lockout-import", "sort-u", 1.5),
        peak_ratio(s, "8b peak resident size of that import / sort -u's", "lockout-import", "sort-u", 1.5),
    };
    print_rows(rows, out);
    print_commands(s, out);
    return std::none_of(rows.begin(), rows.end(), [](const Row& r) { return r.result == "FAIL"; });
}

void print_machine(std::ostream& out)
{
    std::string model = "unknown";
    std::ifstream cpu("/proc/cpuinfo");
    for (std::string line; std::getline(cpu, line);)
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it. The first processor's entry is enough;
            // "unknown" stays when no such line is found.
            model = line.substr(line.find(':') + 2);
            break;
        }
    long mem_kib = 0;
    std::ifstream meminfo("/proc/meminfo");
    // Reads word by word, so the word after the key "MemTotal:" is its value in KiB.
    for (std::string key; meminfo >> key;)
        if (key == "MemTotal:") {
            meminfo >> mem_kib;
            break;
        }
    cpu_set_t cpus;
    // Counts the processors this process may run on, not those installed, so a pinned driver
    // reports fewer; 0 means the call failed.
    int nproc = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    utsname u{};
    ::uname(&u);
    // KiB over 1024 × 1024 gives GiB: 16,777,216 prints as 16.0.
    out << "Machine: " << nproc << " CPUs (nproc), " << model << ", "
        << fixed(static_cast<double>(mem_kib) / (1024.0 * 1024.0), 1) << " GiB memory, Linux " << u.release << "\n";
}

} // namespace bench
