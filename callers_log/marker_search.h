// Finding the caller's marker line in the callers log, a buffer at a time.
//
// Until the marker line turns up, the scan does nothing with a line but
// compare it with the marker and count it. Both are done here over a whole
// buffer: the pieces (of at most 81 bytes, as a line read with room for 81
// characters cuts them) are counted from the line feeds (a popcount of
// their bitmap), and only where a '#' stands can a marker piece be. The
// candidates are the SIMD substring search's: a bitmap of where two
// adjacent bytes ('#' and the number's first digit) both match, each hit
// then compared in full.
#pragma once

#include <cstddef>

class MarkerSearch {
 public:
  // `marker` is the text of the line looked for, "CALLER #<number>": at
  // most 79 bytes, a '#' after the first seven, no line end. A piece that
  // begins a line and holds it, ignoring letter case, and then a line end
  // (CR LF or LF alone) is a marker piece.
  explicit MarkerSearch(const char* marker);

  struct Found {
    bool found;
    std::size_t pieces;  // whole pieces up to the marker piece and including it, or all of them
    std::size_t bytes;   // their size: up to the marker piece's end, or where the stretch left over begins
  };

  // Looks through [data, data + size), which begins at a line start, for
  // the first marker piece. When there is none, the pieces counted are the
  // whole ones, as in pieces::for_each: a last stretch without a line feed
  // counts only when `last`.
  Found find(const char* data, std::size_t size, bool last) const;

  // The ways of looking at a block: byte by byte (portable), 16 bytes at a
  // time (SSE2), 32 at a time (AVX2). find takes the fastest that the
  // processor has; each gives the same results.
  enum class Scan { kBytes, k16, k32 };
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
  // Test hooks, only in the tests' hooked build: whether the processor has
  // a way, and find through that way, so that each is checked against the
  // others whatever find would take.
  static bool has(Scan scan);
  Found find_with(Scan scan, const char* data, std::size_t size, bool last) const;
#endif

 private:
  const char* marker_;
  std::size_t size_;
};
