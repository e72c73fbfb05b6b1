#!/bin/sh
# Logoff event for a Linux BBS: credits the caller who has just left. The
# BBS has written the caller's number into vorplund.tmp in NODE_DIR: the
# BBS directory itself, or a node directory of its own (see "Several
# nodes" in the manual). Every run leaves a line in vorplund.log.
BBS_DIR=${BBS_DIR:-/srv/bbs}
NODE_DIR=${NODE_DIR:-$BBS_DIR}
# The copy that vorplund-install put into the BBS directory carries your
# colours; without one, the vorplund on PATH runs.
VORPLUND=${VORPLUND:-$BBS_DIR/vorplund}
[ -x "$VORPLUND" ] || VORPLUND=vorplund
# 2, as for a refused command line: nothing was read or changed. Never 1,
# which says the caller is locked out.
cd "$NODE_DIR" || exit 2
# /q: nobody is at the keyboard, so no closing pause. The display directory
# is named from the BBS directory, so that it is the same from every node.
"$VORPLUND" --log "$BBS_DIR/vorplund.log" /s /z /rpub1 /rprv2 /i10 "/d$BBS_DIR/display" /q
status=$?
case $status in
  0)  echo "vorplund done" ;;
  1)  echo "caller is locked out; no credits" ;;
  2)  echo "vorplund refused its command line" >&2 ;;
  99) echo "vorplund was started without options" ;;
  *)  echo "vorplund failed with exit code $status" >&2 ;;
esac
exit $status
