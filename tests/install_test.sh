#!/bin/sh
# Installs builds into a scratch prefix with the README's commands: the suite's own (everything
# built), one made with --target brisel for the real host's headers (the stand-in's when no real
# host is built) and one made with --target inofilter. Checks that each gives exactly the files of
# what it built, its binaries stripped and the build's copies not, then runs the README's
# uninstall and checks that the prefix is as it was.
# usage: install_test.sh BINARY_DIR SOURCE_DIR APXS
set -eu
export LC_ALL=C
binary_dir=$1 source_dir=$2 apxs=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CMAKE_BUILD_PARALLEL_LEVEL=4

# Each deliverable's installed files, and its binaries: installed path, then the build's.
brisel_files="bin/brisel-check
libexec/brisel.so
share/doc/brisel/brisel.html
share/doc/brisel/changelog.gz
share/doc/brisel/copyright
share/doc/brisel/examples/brisel.conf
share/man/man1/brisel-check.1.gz"
brisel_binaries="libexec/brisel.so base/services/vh3/apache/brisel.so
bin/brisel-check base/services/vh3/apache/brisel-check"
inofilter_files="bin/inofilter
share/doc/inofilter/changelog.gz
share/doc/inofilter/copyright
share/man/man1/inofilter.1.gz"
inofilter_binaries="bin/inofilter tools/inofilter/inofilter"

fail() {
	echo "$*"
	exit 1
}

# Runs a command quietly, showing its output when it fails.
run() {
	"$@" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "failed: $*"; }
}

contents() {
	(cd "$prefix" && find . -mindepth 1 | sed 's|^\./||' | sort)
}

if [ -x "$apxs" ]; then
	headers="the real host's headers"
	run cmake -S "$source_dir" -B "$scratch/module" \
		-DBRISEL_HOST_INCLUDE_DIR="$("$apxs" -q INCLUDEDIR)" -DBRISEL_HOST_CFLAGS="$("$apxs" -q CFLAGS)"
else
	headers="the stand-in's headers (no real host at $apxs)"
	run cmake -S "$source_dir" -B "$scratch/module"
fi
run cmake --build "$scratch/module" --target brisel
run cmake -S "$source_dir" -B "$scratch/filter"
run cmake --build "$scratch/filter" --target inofilter

# Each case: its name, a build folder, the component installed (- for a plain install), and the
# deliverables it installs.
while read -r name build component deliverables; do
	# A prefix that holds an empty folder and another package's file, as /usr does.
	prefix=$scratch/prefix
	rm -rf "$prefix"
	mkdir -p "$prefix/bin" "$prefix/share/doc/other"
	: >"$prefix/share/doc/other/copyright"
	before=$(contents)
	if [ "$component" = - ]; then
		run cmake --install "$build" --prefix "$prefix"
		manifest=$build/install_manifest.txt
		what="the $name build"
	else
		run cmake --install "$build" --prefix "$prefix" --component "$component"
		manifest=$build/install_manifest_$component.txt
		what="the $name build's component $component"
	fi

	expected=share/doc/other/copyright
	for deliverable in $deliverables; do
		eval expected=\"\$expected \$${deliverable}_files\"
	done
	expected=$(echo $expected | tr ' ' '\n' | sort)
	files=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
	[ "$files" = "$expected" ] || fail "$what installs:
$files
expected:
$expected"
	for deliverable in $deliverables; do
		eval set -- \$${deliverable}_binaries
		while [ $# -gt 0 ]; do
			case $(file -b "$prefix/$1") in
			*", stripped") ;;
			*) fail "$what installs $1 unstripped: $(file -b "$prefix/$1")" ;;
			esac
			case $(file -b "$build/$2") in
			*", not stripped"*) ;;
			*) fail "installing $what stripped the build's $2" ;;
			esac
			shift 2
		done
	done
	if [ -e "$prefix/bin/inofilter" ] && [ ! -x "$prefix/bin/inofilter" ]; then
		fail "$what installs bin/inofilter not executable"
	fi

	xargs -d '\n' rm -d <"$manifest" || fail "the uninstall of $what failed"
	left=$(contents)
	[ "$left" = "$before" ] || fail "after the uninstall of $what the prefix holds:
$left
expected:
$before"
	installed=$(echo "$files" | grep -v '^share/doc/other/' | tr '\n' ' ')
	echo "$what: installs ${installed}and its uninstall leaves the prefix as it was"
done <<EOF
suite's $binary_dir - brisel inofilter
module $scratch/module - brisel
module $scratch/module brisel brisel
filter $scratch/filter - inofilter
EOF
echo "the module alone was built for $headers"
