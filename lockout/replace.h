// Moving a rewritten database into place so that a crash, or a vorplund run
// at the same moment, never meets a torn one.
//
// The two files cannot be renamed together, so a reader that opens the
// record file before the switch and the index after it could pair an old
// record file with a new index. The header status bits close that gap:
//
//   1. write the staged record file and index completely (under names of
//      their own, staged_files.h), then the update's marker, and force all
//      of it to disk (a crash here leaves the old database untouched);
//   2. mark the live record file, then the live index, inconsistent;
//   3. rename the new index over the old one, then the new record file;
//   4. remove the marker and force the directory to disk.
//
// A reader opens the record file first and the index second, and re-reads
// both headers when it locks. So it either locked before step 2 and reads
// the old pair, whose bytes never change; or it opened the new record file,
// after the index had been replaced, and reads the new pair; or it holds an
// old record file that carries the mark by the time it locks, and refuses
// the database. From step 2 on the new files are complete on disk, so the
// mark is also the point of no return: after a crash there, `recover` (and
// every changing command) finishes the renames. A crash before step 2
// leaves staged files that are simply discarded.
//
// vorplund also holds the directory's shared lock for its check, and every
// command of the tool holds it exclusively for a whole change, so the marks
// stop only a reader that came after a crash.
#pragma once

#include <functional>
#include <string>

#include "builder.h"
#include "database_files.h"

namespace lockout {

enum class ReplaceStep { kStaged, kDataMarked, kIndexMarked, kIndexMoved, kDataMoved };

// Called after each step; returning false stops the replacement right there,
// as a crash would. Only tests pass one.
using StepHook = std::function<bool(ReplaceStep)>;

// Writes `files` as the new database. The new files take the permission
// bits (and, where allowed, the owner) of the files they replace; a first
// database gets 0666 less the umask. Returns ""
// or why it failed; a failure before the renames leaves the old database
// as it was.
std::string replace_database(const DatabaseNames& names, const KeyedFiles& files,
                             const StepHook& hook = {});

// Writes `bytes` as `copy_name` (replacing whatever that name was, a link
// included, without following it), with the permission bits and owner of
// `live`, through a fresh file of its own. Returns "" or why not.
std::string keep_copy(const std::string& live, const Bytes& bytes, const std::string& copy_name);

enum class Leftover { kNone, kFinished, kDiscarded };

// Deals with staged files that an interrupted replacement left: finishes the
// replacement when its marker is genuine, it had reached its point of no
// return (live record file marked, or missing while a new one is staged) and
// the staged files check sound; discards them otherwise. Returns "" or why
// it could do neither.
// Every file of the exact patterns of staged_files.h goes, whether it
// belongs to the update finished or to one that never got a marker. A name
// that cannot be removed is a failure that names it.
std::string recover_interrupted(const DatabaseNames& names, Leftover& leftover);

// For `verify`: "" when no file of an interrupted change is there, else a
// finding that names the first and counts them.
std::string interrupted_leftover(const DatabaseNames& names);

}  // namespace lockout
