#!/bin/sh
# The listing tool as the real-host tests install it under a module build's fixture root. Each test
# host names its own output file in REALHOST_LISTER_OUTPUT; the tool prints that file, exits with
# the code its ".code" companion holds (0 without one) and counts its runs in ".runs".
[ "$1" = -q ] || exit 64
echo 'standard error is not read' >&2
[ -n "$REALHOST_LISTER_OUTPUT" ] || exit 0
echo run >>"$REALHOST_LISTER_OUTPUT.runs"
cat "$REALHOST_LISTER_OUTPUT" 2>/dev/null
exit "$(cat "$REALHOST_LISTER_OUTPUT.code" 2>/dev/null || echo 0)"
