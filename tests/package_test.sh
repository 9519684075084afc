#!/bin/sh
# Makes the two Debian packages with cpack and, for each, checks its control fields, installs it
# into a scratch root with dpkg, checks its files, runs lintian when it is installed, removes it
# and checks that nothing is left.
# usage: package_test.sh BINARY_DIR
set -eu
export LC_ALL=C
# dpkg looks for ldconfig and start-stop-daemon on PATH, which a user's PATH may lack.
export PATH="/usr/sbin:/sbin:$PATH"
binary_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

# For each package: its section, the libraries its Depends must and must not name, the files it
# installs, and its binaries, each with the build's copy of it.
brisel_section=httpd
brisel_needs="libc6 libpcre3"
brisel_needs_not=
brisel_files="/usr/bin/brisel-check
/usr/libexec/brisel.so
/usr/share/doc/brisel/brisel.html
/usr/share/doc/brisel/changelog.gz
/usr/share/doc/brisel/copyright
/usr/share/doc/brisel/examples/brisel.conf
/usr/share/lintian/overrides/brisel
/usr/share/man/man1/brisel-check.1.gz"
brisel_binary="/usr/libexec/brisel.so base/services/vh3/apache/brisel.so
/usr/bin/brisel-check base/services/vh3/apache/brisel-check"
inofilter_section=utils
inofilter_needs=libc6
inofilter_needs_not=libpcre3
inofilter_files="/usr/bin/inofilter
/usr/share/doc/inofilter/changelog.gz
/usr/share/doc/inofilter/copyright
/usr/share/man/man1/inofilter.1.gz"
inofilter_binary="/usr/bin/inofilter tools/inofilter/inofilter"

fail() {
	echo "$*"
	exit 1
}

# Runs a command quietly, showing its output when it fails.
run() {
	"$@" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "failed: $*"; }
}

# Every file and directory of the scratch root outside dpkg's own database.
root_contents() {
	(cd "$root" && find . -mindepth 1 \( -path ./var -prune \) -o -print | sed 's|^\.||' | sort)
}

# A control field of the package in hand.
field() {
	dpkg-deb -f "$deb" "$1"
}

has_section() {
	readelf -S "$2" | grep -q "\\$1\\b"
}

run cpack --config "$binary_dir/CPackConfig.cmake" -B "$scratch/out"
made=$(cd "$scratch/out" && ls *.deb | sort | tr '\n' ' ')
[ "$made" = "brisel_1.0.0_i386.deb inofilter_1.0.0_i386.deb " ] || fail "cpack made: $made"

mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg="dpkg --root=$root --force-not-root"
[ "$(dpkg --print-architecture)" = i386 ] || run $dpkg --add-architecture i386
if command -v lintian >/dev/null; then lintian=yes; else lintian=no; fi

for package in brisel inofilter; do
	eval section=\$${package}_section needs=\$${package}_needs needs_not=\$${package}_needs_not
	eval expected=\$${package}_files
	deb=$scratch/out/${package}_1.0.0_i386.deb
	[ "$(field Package)" = "$package" ] || fail "package name: $(field Package)"
	[ "$(field Architecture)" = i386 ] || fail "$package architecture: $(field Architecture)"
	[ "$(field Section)" = "$section" ] || fail "$package section: $(field Section)"
	case $(field Maintainer) in
	*@localhost* | "") fail "$package maintainer: $(field Maintainer)" ;;
	esac
	[ "$(field Description | sed -n 1p | wc -c)" -le 80 ] || fail "$package synopsis too long"
	[ "$(field Description | wc -l)" -ge 3 ] || fail "$package has no extended description"
	depends=$(field Depends)
	for library in $needs; do
		echo "$depends" | grep -Eq "(^|, )$library( |,|$)" || fail "$package Depends '$depends' lacks $library"
	done
	for library in $needs_not; do
		! echo "$depends" | grep -Eq "(^|, )$library( |,|$)" || fail "$package Depends '$depends' names $library"
	done

	# The scratch root holds no C library or PCRE to satisfy the dependencies.
	run $dpkg --force-depends -i "$deb"
	[ "$(dpkg-query --root="$root" -W -f='${Status}' "$package")" = "install ok installed" ] ||
		fail "$package is not installed in the scratch root"
	files=$(cd "$root" && find . ! -type d ! -path './var/*' | sed 's|^\.||' | sort)
	[ "$files" = "$expected" ] || fail "$package installed files:
$files
expected:
$expected"
	eval set -- \$${package}_binary
	# Whatever the build type, the package strips the binaries and leaves the build's copies as
	# they were.
	while [ $# -gt 0 ]; do
		has_section .symtab "$binary_dir/$2" || fail "the build's $2 was stripped"
		! has_section .debug_info "$root$1" || fail "$package ships $1 with debug information"
		! has_section .symtab "$root$1" || fail "$package ships $1 unstripped"
		shift 2
	done
	gzip -t "$root/usr/share/doc/$package/changelog.gz" || fail "$package changelog is not gzip"
	if [ $lintian = yes ]; then
		# Overrides with reasons are fine; any error or warning left fails.
		lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 ||
			{ cat "$scratch/lintian"; fail "lintian finds errors or warnings in $package"; }
	fi

	run $dpkg -r "$package"
	left=$(root_contents)
	[ -z "$left" ] || fail "left after removing $package:
$left"
	status=$(dpkg-query --root="$root" -W -f='${Status}' "$package" 2>/dev/null || true)
	case $status in
	"" | *not-installed) ;;
	*) fail "after removing $package the package database says: $status" ;;
	esac
	echo "$(basename "$deb") installs $(echo $files) and removes cleanly"
done
[ $lintian = yes ] && echo "lintian: no error or warning in either package" ||
	echo "lintian is not installed: not run"
