#pragma once
// The generated data in the scratch directory, made once and reused.
//
// Each data file has a stamp file beside it naming the generator version
// and the parameters it was made with, and its size. A file whose stamp is
// missing or different, or whose size changed, is made again; everything
// else is kept between runs. The credit run rewrites one record of a user
// file in place (two bytes of a balance), which changes neither its size nor
// anything the measurements depend on, so that does not count as a change.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace bench {

struct LogData {
    std::string path;
    std::uint64_t bytes = 0;
    std::uint32_t start_caller = 0; // kStartCallerName's number
    std::uint32_t end_caller = 0;   // kEndCallerName's number
};

struct Dataset {
    LogData log_64m, log_256m, log_1g;
    LogData log_64m_one, log_1g_one; // the same sizes, one block: caller 1's, to the end
    LogData log_small; // 64 KiB, a few calls: the everyday small log, and the user-file run
    LogData log_1m;    // 1 MiB, a small log too
    std::string users_10k;   // kStartCallerName and kEndCallerName last
    std::string users_1m;    // kEndCallerName last
    std::string lockout_list; // 1,000,000 names
    std::uint32_t lockout_count = 0;
    std::string lockout_sqlite; // the same names, an indexed table
    std::string lockout_probe;  // a listed name, asked in the lookups
    std::string lockout_absent; // a name not listed, whose lookup is traced too
};

// Makes what is missing under dir/data and returns the paths. Progress goes
// to log. The sqlite database is made only when the sqlite3 tool exists;
// lockout_sqlite is empty otherwise. Throws on failure.
Dataset prepare_dataset(const std::string& dir, std::ostream& log);

} // namespace bench
