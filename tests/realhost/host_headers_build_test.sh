#!/bin/sh
# Builds the shipped module against the real host's own headers with the flags that host's apxs
# reports, as an administrator does, and checks that the module exports its record alone.
# usage: host_headers_build_test.sh SOURCE_DIR APXS WORK
set -eu
source_dir=$1 apxs=$2 work=$3
include_dir=$("$apxs" -q INCLUDEDIR)
cflags=$("$apxs" -q CFLAGS)
rm -rf "$work"
mkdir -p "$work"

cmake -S "$source_dir" -B "$work/build" -DBRISEL_HOST_INCLUDE_DIR="$include_dir" \
	-DBRISEL_HOST_CFLAGS="$cflags" >"$work/cmake.log" 2>&1 ||
	{ cat "$work/cmake.log"; exit 1; }
cmake --build "$work/build" --target brisel -j 4 -- VERBOSE=1 >"$work/build.log" 2>&1 ||
	{ grep -E 'error|warning' "$work/build.log" | head -40; exit 1; }

status=0
if ! grep -q -- "-isystem $include_dir" "$work/build.log"; then
	echo "the module was not compiled against $include_dir"; status=1
fi
if grep -q -- "standin/include" "$work/build.log"; then
	echo "the module was compiled with the stand-in's own include folder"; status=1
fi
if ! grep -q -- "-DEAPI" "$work/build.log"; then
	echo "the host's -D flags were not passed"; status=1
fi
exports=$(nm -D --defined-only "$work/build/base/services/vh3/apache/brisel.so" | awk '{print $3}')
if [ "$exports" != "brisel_module" ]; then
	echo "exports '$exports', expected brisel_module"; status=1
fi
[ $status -eq 0 ] && echo "built against the real host's headers with its apxs flags"
exit $status
