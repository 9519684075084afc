#!/bin/sh
# Builds the shipped module against a folder that holds only the host's own header files, as an
# administrator does with a real host's include folder: the module must need nothing else.
# usage: host_headers_test.sh SOURCE_DIR HEADER_DIR
set -eu
source_dir=$1 header_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/include"
for header in httpd.h ap_alloc.h util_uri.h http_config.h ap_mmn.h http_log.h http_request.h \
	http_conf_globals.h; do
	cp "$header_dir/$header" "$work/include/"
done
cmake -S "$source_dir" -B "$work/build" -DBRISEL_HOST_INCLUDE_DIR="$work/include" \
	-DBRISEL_HOST_CFLAGS="-DBRISEL_HOST_FLAG_SEEN" >"$work/cmake.log" 2>&1 ||
	{ cat "$work/cmake.log"; exit 1; }
cmake --build "$work/build" --target brisel -- VERBOSE=1 >"$work/build.log" 2>&1 ||
	{ cat "$work/build.log"; exit 1; }

status=0
if ! grep -q -- "-isystem $work/include" "$work/build.log"; then
	echo "the module was not compiled against $work/include"; status=1
fi
if grep -q -- "standin/include" "$work/build.log"; then
	echo "the module was compiled with the stand-in's own include folder"; status=1
fi
if ! grep -q -- "-DBRISEL_HOST_FLAG_SEEN" "$work/build.log"; then
	echo "the host's compiler flags were not passed"; status=1
fi
exports=$(nm -D --defined-only "$work/build/base/services/vh3/apache/brisel.so" | awk '{print $3}')
if [ "$exports" != "brisel_module" ]; then
	echo "exports '$exports', expected brisel_module"; status=1
fi
[ $status -eq 0 ] && echo "built against the host headers alone"
exit $status
