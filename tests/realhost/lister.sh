#!/bin/sh
# The listing tool as the real-host tests install it under a module build's fixture root. Each test
# host names its own output file in REALHOST_LISTER_OUTPUT; the tool prints that file, exits with
# the code its ".code" companion holds (0 without one) and counts its runs in ".runs". A host
# whose ".sh" companion exists has that script run in the tool's place, given to the shell as a
# command string so that the shell holds no descriptor of its own for it.
[ "$1" = -q ] || exit 64
echo 'standard error is not read' >&2
[ -n "$REALHOST_LISTER_OUTPUT" ] || exit 0
echo run >>"$REALHOST_LISTER_OUTPUT.runs"
if [ -f "$REALHOST_LISTER_OUTPUT.sh" ]; then
  exec sh -c "$(cat "$REALHOST_LISTER_OUTPUT.sh")" Venquist "$@"
fi
cat "$REALHOST_LISTER_OUTPUT" 2>/dev/null
exit "$(cat "$REALHOST_LISTER_OUTPUT.code" 2>/dev/null || echo 0)"
