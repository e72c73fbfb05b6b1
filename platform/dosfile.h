// DOS files, stood in for on Linux.
//
// A DOS path becomes a native path: backslash and slash both separate
// directories; a drive prefix "X:" maps to the directory in the environment
// variable DOSDRIVE_X when it is set and is dropped otherwise. Names are found
// without regard to letter case, as DOS does: when a component does not exist
// as written, a directory entry equal to it ignoring case is used (the exact
// spelling wins, then the first such entry in byte order). A file is created,
// with the name as written, only when no entry matches it ignoring case.
//
// Every path is reached under the link rule (link_rule.h): a symbolic link
// is followed only when it belongs to root or to the account running the
// program, at every step of the way. What is opened is a regular file, and
// a file is created only where no entry has its name, never through a link.
//
// All functions return -1 (or a null/empty result) on failure with errno set,
// exactly as the POSIX calls beneath them do.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

#include "path_lookup.h"

namespace dosfile {

// Open modes: one access mode, optionally combined with the others.
enum Mode : unsigned {
  kReadOnly = 0x01,
  kWriteOnly = 0x02,
  kReadWrite = 0x04,
  kCreate = 0x10,     // create when missing
  kExclusive = 0x20,  // with kCreate: fail when it exists
  kTruncate = 0x40,
  kAppend = 0x80,     // every write goes to the end of the file
  kText = 0x100,      // writes turn each "\n" into "\r\n" (see write)
};

// Resolves a DOS path to the native path that an open would use (case-
// insensitive lookup applied to every existing component).
std::string native_path(const char* dos_path);

// The same, and what the walk's lstat of the last name as written found:
// `seen.looked` is false when no such lstat settled it (the name was found
// in another letter case, the path ends in a separator or names nothing).
using NameSeen = platform_detail::WrittenNameSeen;
std::string native_path(const char* dos_path, NameSeen& seen);

// How a message names a file: the absolute native path an open of
// `dos_path` uses, followed by the path as given in brackets when it was a
// DOS path (a drive letter or a backslash in it):
// "/srv/bbs/DISPLAY/3.BBS (C:\SF\DISPLAY\3.BBS)". The sysop sees where the
// file is as well as what was asked for.
std::string shown_path(const char* dos_path);

// Opens a regular file; `permissions` applies when the file is created.
// Deny-none sharing is an ordinary open. Returns a descriptor or -1: EACCES
// for a link of another account, EISDIR for a directory, ENXIO for a
// device, FIFO or socket, each with its refusal_note.
int open(const char* dos_path, unsigned mode, mode_t permissions = 0666);
int close(int fd);
// Reads up to `size` bytes; returns the count (0 at end of file) or -1.
// Retries on EINTR.
ssize_t read(int fd, void* buffer, size_t size);
// Reads up to `size` bytes at `offset`, without moving the file position,
// so that several threads may read one descriptor; otherwise as read.
ssize_t read_at(int fd, void* buffer, size_t size, off_t offset);
// The size of an open file in bytes, or -1.
off_t size_of(int fd);
// Writes `size` bytes; on a descriptor opened with kText each "\n" goes to
// the file as "\r\n". Returns the count of caller bytes written or -1.
ssize_t write(int fd, const void* buffer, size_t size);
// Seeks like lseek (SEEK_SET, SEEK_CUR, SEEK_END); returns the new offset.
off_t seek(int fd, off_t offset, int whence);
// 1 at end of file, 0 before it, -1 on error (DOS eof()).
int eof(int fd);
// The length of an open file (0 for a device), or -1.
off_t length(int fd);
// Cuts an open regular file back to `length` bytes. A device has no length
// to restore: nothing is done and the result is 0.
int truncate(int fd, off_t length);

int remove(const char* dos_path);
bool exists(const char* dos_path);
// True unless the name is certainly absent: an entry that is a link to
// nothing, or that cannot be looked at (a directory on the way the account
// may not search), is there too. For a file whose presence asks for a check
// that must fail closed when it cannot be made.
bool may_exist(const char* dos_path);
// Whether any of the paths may exist, as may_exist tells it, with one
// listing of each directory in which some are missing as written.
bool any_may_exist(const std::vector<const char*>& dos_paths);

// For a run that must change no file (vorplund --dry-run): from this call
// on, every open that may create, truncate or append, every write, every
// remove and every attribute change fails with EROFS. Opening an existing
// file for reading and writing still works: the open alone changes nothing,
// and it fails exactly where the real run's open would.
void refuse_changes();
// 0 when `dos_path` could be opened for appending, created when missing,
// else the error number that says why not.
int append_check(const char* dos_path);
// 0 when `dos_path` could be removed (its directory may be written and,
// when sticky, the file or the directory is the account's), else the error
// number.
int remove_check(const char* dos_path);
// Adds the owner's read and write permission bits; fails with ENOENT on a
// missing file.
int make_read_write(const char* dos_path);
// 0 when make_read_write would succeed (the file is there and the account
// owns it, or is root), else the error number it would fail with.
int make_read_write_check(const char* dos_path);
// Every name in the directory of `dos_path` equal to its last component
// ignoring letter case, as native paths in byte order: none, the one file
// an open finds, or several that differ only in letter case.
std::vector<std::string> names_like(const char* dos_path);
// names_like for each of several paths, each directory listed once, so
// that a check of a run's files in one directory reads it once.
std::vector<std::vector<std::string>> names_like(const std::vector<const char*>& dos_paths);

// Why the last open, check or look at a path was refused by the link rule
// or for not being a regular file, naming the link and its owner or the
// file: a line for the message after the failure's own, or "".
std::string refusal_note();
// When `dos_path` names a symbolic link to nothing (a node directory's link
// to a file its BBS directory does not have), a line that says so: "NAME is
// a link to TARGET, which does not exist"; "" otherwise. The link's own
// name is found without regard to case, its text is read and never
// followed.
std::string dangling_link_note(const char* dos_path);

// DOS attribute bits of a path, as the DOS attribute call reports them.
constexpr int kAttrReadOnly = 0x01;
constexpr int kAttrDirectory = 0x10;
constexpr int kAttrArchive = 0x20;
// Returns the attribute bits or -1. A writable regular file reads as
// kAttrArchive, a directory the owner can write as kAttrDirectory alone.
int attributes(const char* dos_path);

// The runtime's text for an error number: the C library's message for the
// standard codes, exactly "Unknown error" for any other number (the record
// base's negative codes among them).
const char* error_text(int error_number);

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
// Test hook: makes the Nth following read or write (counted from 1, reads
// at an offset among the reads, on any thread) fail
// with `error_number`, or transfer only `short_count` bytes when
// error_number is 0. Only the tests' hooked build of the platform has it.
void inject_fault(bool on_write, long nth_call, int error_number, size_t short_count = 0);
// Test hook: makes the Nth following seek fail with `error_number`.
void inject_seek_fault(long nth_call, int error_number);
// Test hook: sends the process `signal_number` as the Nth following file
// call (a read, write, seek or lock request, of any kind) begins.
void inject_signal(long nth_call, int signal_number);
void clear_faults();
#endif

}  // namespace dosfile
