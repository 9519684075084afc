#!/bin/sh
# Checks that a folder of host headers needs httpd.h first, as the host's own do: each of the other
# headers compiles after httpd.h and fails to compile alone.
# usage: headers_test.sh COMPILER INCLUDE_DIR [FLAG...]
set -u
compiler=$1 include_dir=$2
shift 2
status=0
for header in http_config.h http_log.h http_request.h http_conf_globals.h; do
	if ! printf '#include "httpd.h"\n#include "%s"\n' "$header" |
		$compiler "$@" -I"$include_dir" -fsyntax-only -x c++ - 2>/dev/null; then
		echo "$header does not compile after httpd.h"; status=1
	fi
	if printf '#include "%s"\n' "$header" |
		$compiler "$@" -I"$include_dir" -fsyntax-only -x c++ - 2>/dev/null; then
		echo "$header compiles without httpd.h before it"; status=1
	fi
done
[ $status -eq 0 ] && echo "every header needs httpd.h first"
exit $status
