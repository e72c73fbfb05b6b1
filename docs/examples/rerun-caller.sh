#!/bin/sh
# Runs vorplund again for caller N after a failed run, in the BBS directory
# (a run deletes the work file once it has read it): writes N into
# vorplund.tmp as four bytes, low byte first, tries the run with --dry-run,
# and makes the real run only when the dry run foretells success.
# Usage: rerun-caller.sh N [vorplund options...]
n=${1:?usage: rerun-caller.sh N [vorplund options...]}
shift
printf "$(printf '\\%03o\\%03o\\%03o\\%03o' \
  $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))" > vorplund.tmp
vorplund --dry-run "$@" /q || exit $?
vorplund "$@" /q
