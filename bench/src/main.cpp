// vpl-bench: makes the benchmark data and measures the programs against the
// tools a sysop would compare them with. bench/run is the usual way in.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "dataset.h"
#include "report.h"
#include "suite.h"

namespace {

void usage()
{
    std::cerr << "usage: vpl-bench --bin DIR --dir DIR [--rounds N] [--only ID,ID...] [--generate-only]\n"
                 "       vpl-bench --bin DIR --dir DIR --profile ID\n"
                 "  --bin DIR        directory holding vorplund and lockout\n"
                 "  --dir DIR        scratch directory for the data (made once) and the runs\n"
                 "  --rounds N       timed rounds (default 5); the median of each command is reported\n"
                 "  --only IDS       run only these commands (ids as in the command table)\n"
                 "  --generate-only  make the data and stop\n"
                 "  --profile ID     run one command under perf and write its flat profile\n"
                 "                   to DIR/profile-ID.txt (see the command table for the ids)\n";
}

// Cuts at commas and drops empty items, so "a,,b" gives two entries and an empty string none.
std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            out.push_back(item);
    return out;
}

} // namespace

// Exit codes: 0 on success, 1 when print_report returns false, 2 for bad usage, a profile call
// that returns false or a failure reported as an exception.
int main(int argc, char** argv)
{
    bench::SuiteOptions options;
    bool generate_only = false;
    std::string profile_id;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the word after the option and moves i past it, so the loop does not read it again
        // as an option. Ends the program when there is none.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--bin")
            options.bin_dir = value();
        else if (arg == "--dir")
            options.scratch_dir = value();
        else if (arg == "--rounds")
            options.rounds = std::atoi(value().c_str());
        else if (arg == "--only")
            options.only = split(value());
        else if (arg == "--profile")
            profile_id = value();
        else if (arg == "--generate-only")
            generate_only = true;
        else {
            usage();
            return 2;
        }
    }
    // atoi turns text that is no number into 0, which the last test rejects. The program directory
    // may be left out only when no program is to run.
    if (options.scratch_dir.empty() || (options.bin_dir.empty() && !generate_only) || options.rounds < 1) {
        usage();
        return 2;
    }

    try {
        // The commands run in directories of their own.
        options.scratch_dir = std::filesystem::absolute(options.scratch_dir).lexically_normal().string();
        if (!options.bin_dir.empty())
            options.bin_dir = std::filesystem::absolute(options.bin_dir).lexically_normal().string();
        bench::Dataset data = bench::prepare_dataset(options.scratch_dir, std::cerr);
        // Comes before the suite is built, so --generate-only wins over --profile.
        if (generate_only)
            return 0;
        bench::Suite suite(options, data);
        // A profile replaces the timed run. The suite is given a file for the report, which is
        // then copied to standard output from there.
        if (!profile_id.empty()) {
            std::string report = options.scratch_dir + "/profile-" + profile_id + ".txt";
            if (!suite.profile(profile_id, report, std::cerr))
                return 2;
            std::ifstream in(report);
            std::cout << in.rdbuf();
            return 0;
        }
        // Progress goes to standard error, here as in the steps above, which leaves standard
        // output to the results.
        suite.run(std::cerr);

        // Collected in memory first, so that standard output and last-table.txt get the same text,
        // and neither gets a partial table if print_report throws.
        std::ostringstream table;
        bench::print_machine(table);
        table << "Medians of " << options.rounds << " or more interleaved rounds (more where runs spread widely), page cache warm.\n\n";
        bool ok = bench::print_report(suite, table);
        std::cout << "\n" << table.str();
        std::ofstream(options.scratch_dir + "/last-table.txt") << table.str();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // Catching here makes sure the stack unwinds, so a FileWriter cut short by an error in
        // put() deletes its partial file.
        std::cerr << "vpl-bench: " << e.what() << "\n";
        return 2;
    }
}
