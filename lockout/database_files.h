// The two files of the lock-out database as the tool reaches them directly:
// their names in the current directory, their whole contents, and the
// status bits in their headers.
#pragma once

#include <cstdint>
#include <string>

#include "builder.h"
#include "change_unfinished.h"
#include "file_names.h"

namespace lockout {

// The names vorplund opens, and the mark of a change that did not finish.
using lockout_db::kDataFileName;
using lockout_db::kIndexFileName;
using lockout_db::kDataStatusOffset;
using lockout_db::kIndexStatusOffset;
using lockout_db::kInconsistentBit;

// One file of the pair: its name on disk and where its status bits sit.
struct FileNames {
  std::string live;
  std::size_t status_offset = 0;
};

struct DatabaseNames {
  FileNames data;
  FileNames index;
};

// The names in the current directory, resolved without regard to case.
DatabaseNames database_names();

// Whether the name exists, as whatever it is (a link is not followed).
bool file_exists(const std::string& path);

// Whether the name is a regular file (a link is not followed).
bool regular_file_exists(const std::string& path);

// Refuses live files that are symbolic links or not regular files: a change
// follows no link in a directory another account may write, and is made in
// the directory the files really lie in. Returns "" or why.
std::string live_files_fault(const DatabaseNames& names);

// For the commands that only read: names the files as database_names
// does, once the lock is held. Each name that is a symbolic link is
// replaced by the file it leads to, as vorplund's check reaches it (under
// the link rule: links of root and of this account only), so that a node
// directory whose database files are links is read as vorplund reads it;
// then what it leads to is refused as live_files_fault refuses it.
// `data_exists` tells whether the data file is there. Returns "" or why not
// (a refused link, a link to nothing, a file that is not a regular one).
std::string reach_for_reading(DatabaseNames& names, bool& data_exists);

// Reads the whole of a regular file, following no link. Returns "" or
// "PATH: reason".
std::string read_file_bytes(const std::string& path, Bytes& bytes);

// Reads both live files. Returns "" or "PATH: reason".
std::string read_database(const DatabaseNames& names, Bytes& data, Bytes& index);

// The status bits of a file's header; false when the file is missing or too
// short to hold them.
bool read_status_bits(const std::string& path, std::size_t offset, std::uint16_t& bits);

// Rewrites the status bits of a header in place and forces them to disk.
// Only a regular file with a single name is written: a hard link planted in
// place of the live file could point anywhere. Returns "" or "PATH: reason".
std::string write_status_bits(const std::string& path, std::size_t offset, std::uint16_t bits);

}  // namespace lockout
