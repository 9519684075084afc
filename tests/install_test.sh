#!/bin/sh
# Installs the build into a scratch prefix and checks it gives exactly the shipped files.
# usage: install_test.sh BINARY_DIR
set -eu
export LC_ALL=C
binary_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$binary_dir" --prefix "$prefix" >/dev/null
files=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
expected="bin/inofilter
libexec/brisel.so
share/doc/brisel/brisel.html
share/doc/brisel/changelog.gz
share/doc/brisel/copyright
share/doc/brisel/examples/brisel.conf
share/doc/inofilter/changelog.gz
share/doc/inofilter/copyright
share/man/man1/inofilter.1.gz"
if [ "$files" != "$expected" ]; then
	echo "installed files:"; echo "$files"
	echo "expected:"; echo "$expected"
	exit 1
fi
if [ ! -x "$prefix/bin/inofilter" ]; then
	echo "bin/inofilter is not executable"
	exit 1
fi
echo "installed exactly: $(echo $files)"
