#!/bin/sh
# Makes the Debian package with cpack, installs it into a scratch root with dpkg, checks its
# files and control fields, removes it and checks that nothing is left.
# usage: package_test.sh BINARY_DIR
set -eu
export LC_ALL=C
# dpkg looks for ldconfig and start-stop-daemon on PATH, which a user's PATH may lack.
export PATH="/usr/sbin:/sbin:$PATH"
binary_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
expected="/usr/bin/inofilter
/usr/libexec/brisel.so
/usr/share/doc/brisel/brisel.html
/usr/share/man/man1/inofilter.1"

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

run cpack --config "$binary_dir/CPackConfig.cmake" -B "$scratch/out"
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single package: $*"
deb=$1

[ "$(dpkg-deb -f "$deb" Package)" = brisel ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Architecture)" = i386 ] || fail "architecture: $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libpcre3; do
	echo "$depends" | grep -Eq "(^|, )$library( |,|$)" || fail "Depends '$depends' lacks $library"
done

mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg="dpkg --root=$root --force-not-root"
[ "$(dpkg --print-architecture)" = i386 ] || run $dpkg --add-architecture i386
# The scratch root holds no C library or PCRE to satisfy the dependencies.
run $dpkg --force-depends -i "$deb"
[ "$(dpkg-query --root="$root" -W -f='${Status}' brisel)" = "install ok installed" ] ||
	fail "brisel is not installed in the scratch root"
files=$(cd "$root" && find . ! -type d ! -path './var/*' | sed 's|^\.||' | sort)
[ "$files" = "$expected" ] || fail "installed files:
$files
expected:
$expected"
[ -x "$root/usr/bin/inofilter" ] || fail "/usr/bin/inofilter is not executable"

run $dpkg -r brisel
left=$(root_contents)
[ -z "$left" ] || fail "left after removal:
$left"
status=$(dpkg-query --root="$root" -W -f='${Status}' brisel 2>/dev/null || true)
case $status in
"" | *not-installed) ;;
*) fail "after removal the package database says: $status" ;;
esac
echo "$(basename "$deb") installs $(echo $files) and removes cleanly"
