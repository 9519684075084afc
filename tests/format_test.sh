#!/bin/sh
# Fails when a C or C++ source of the project is not laid out as the root's .clang-format says;
# names each such file. `clang-format -i FILE` lays it out.
# Usage: format_test.sh SOURCE_DIR
set -eu
cd "$1"
unformatted=0
for file in $(find base tools standin tests fuzz bench -name '*.cc' -o -name '*.h' -o -name '*.c' | sort); do
	if ! clang-format --dry-run -Werror "$file" 2>/dev/null; then
		echo "format_test: $file differs from .clang-format's layout"
		unformatted=$((unformatted + 1))
	fi
done
echo "format_test: $unformatted unformatted files"
[ "$unformatted" -eq 0 ]
