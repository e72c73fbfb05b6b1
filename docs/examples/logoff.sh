#!/bin/sh
# Logoff event for a Linux BBS: credits the caller who has just left. The
# BBS has written the caller's number into vorplund.tmp in BBS_DIR.
BBS_DIR=${BBS_DIR:-/srv/bbs}
# The copy that vorplund-install put into the BBS directory carries your
# colours; without one, the vorplund on PATH runs.
VORPLUND=${VORPLUND:-$BBS_DIR/vorplund}
[ -x "$VORPLUND" ] || VORPLUND=vorplund
cd "$BBS_DIR" || exit 1
# /q: nobody is at the keyboard, so no closing pause. The display directory
# is named from the BBS directory: a display path is held to 83 characters.
"$VORPLUND" /s /z /rpub1 /rprv2 /i10 /ddisplay /q
status=$?
case $status in
  0)  echo "credits given" ;;
  1)  echo "caller is locked out; no credits" ;;
  99) echo "vorplund was started without options" ;;
  *)  echo "vorplund failed with exit code $status" >&2 ;;
esac
exit $status
