#!/bin/sh
# Runs vorplund again for caller N after a failed run, in the directory the
# failed run worked in (a run deletes the work file once it has read it).
# It refuses a caller whom the run log shows credited already (a run that
# ended with 0 and gave credits), unless --again is given; it writes N into
# vorplund.tmp as four bytes, low byte first, tries the run with --dry-run,
# removes the work file again when the dry run foretells a failure, and
# makes the real run, logged, only when the dry run ends with 0.
# VORPLUND names the vorplund to run (the copy installed here, else the one
# on PATH), RUN_LOG the log the logoff event writes with --log; without it
# the log is BBS_DIR's vorplund.log, where logoff.sh writes it for every
# node, or else the one in this directory.
# Usage: rerun-caller.sh [--again] N [vorplund options...]
usage="usage: rerun-caller.sh [--again] N [vorplund options...]"
again=no
if [ "$1" = --again ]; then again=yes; shift; fi
case $1 in
  '' | *[!0-9]*) echo "$usage (N: a caller number)" >&2; exit 2 ;;
esac
n=$(printf '%s' "$1" | sed 's/^0*//')
n=${n:-0}
if [ ${#n} -gt 10 ] || [ "$n" -gt 2147483647 ]; then
  echo "rerun-caller.sh: $1 is not a caller number (0 to 2147483647)" >&2; exit 2
fi
shift
VORPLUND=${VORPLUND:-./vorplund}
[ -x "$VORPLUND" ] || VORPLUND=vorplund
RUN_LOG=${RUN_LOG:-${BBS_DIR:+$BBS_DIR/}vorplund.log}
for work in [Vv][Oo][Rr][Pp][Ll][Uu][Nn][Dd].[Tt][Mm][Pp]; do
  if [ -e "$work" ]; then
    echo "rerun-caller.sh: $work is here: a run is due or under way" >&2; exit 2
  fi
done
if [ "$again" = no ]; then
  if [ ! -r "$RUN_LOG" ]; then
    echo "rerun-caller.sh: no run log $RUN_LOG to tell whether caller $n was credited;" \
      "name the log the logoff event writes in RUN_LOG (or its BBS directory in BBS_DIR)," \
      "or give --again only when you know the caller was not credited" >&2; exit 2
  fi
  # Fields: 3 the caller number, 7 the credits, 10 the exit code.
  if awk -F '\t' -v n="$n" '$3 == n && $10 == 0 && $7 != 0 { found = 1 } END { exit !found }' "$RUN_LOG"; then
    echo "rerun-caller.sh: $RUN_LOG shows caller $n credited already; give --again to credit again" >&2; exit 2
  fi
fi
printf "$(printf '\\%03o\\%03o\\%03o\\%03o' \
  $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))" > vorplund.tmp
"$VORPLUND" --dry-run "$@" /q
status=$?
if [ "$status" -ne 0 ]; then
  rm -f vorplund.tmp
  exit "$status"
fi
"$VORPLUND" --log "$RUN_LOG" "$@" /q
