#!/usr/bin/env bash
# Builds the real host (the web server 1.3.42 with the extended API, 32-bit) from its public
# sources into PREFIX, as a distribution builds it: position-independent with RELRO, so the
# directory module's handler table is read-only. Does nothing when PREFIX already holds a host
# built from the same sources and fixes.
# usage: build_host.sh SOURCES WORK PREFIX
#   SOURCES  folder with apache_1.3.42.tar.bz2 and mod_ssl-2.8.31-1.3.42.tar.gz, as published
#   WORK     scratch folder for unpacking and building
#   PREFIX   where the host is installed (bin/httpd, bin/apxs, include/, conf/)
set -euo pipefail

sources=$1 work=$2 prefix=$3
server=apache_1.3.42
eapi=mod_ssl-2.8.31-1.3.42
fixes=$(dirname "$0")/glibc_fixes.sh
# The SHA-256 of the published tarballs: no other sources are built.
declare -A published=(
	[$server.tar.bz2]=93b9a6070e22b2679785b6d01ec900f06b9668f38b50b6235300b47cfdd36ad4
	[$eapi.tar.gz]=4b4b38f8837448236b0eb80e8e29b3f01c893036cbdaade5d40ec80316919828
)
for file in $server.tar.bz2 $eapi.tar.gz; do
	[ -r "$sources/$file" ] || { echo "build_host: $sources/$file is missing" >&2; exit 1; }
	sum=$(sha256sum <"$sources/$file" | cut -d' ' -f1)
	if [ "$sum" != "${published[$file]}" ]; then
		echo "build_host: $sources/$file has SHA-256 $sum, not the published ${published[$file]}" >&2
		exit 1
	fi
done

stamp=$( (echo "${published[$server.tar.bz2]} ${published[$eapi.tar.gz]}"; cat "$fixes") | sha256sum | cut -c1-16)
if [ -x "$prefix/bin/httpd" ] && [ "$(cat "$prefix/.sources" 2>/dev/null)" = "$stamp" ]; then
	exit 0
fi

rm -rf "$work" "$prefix"
mkdir -p "$work"
log=$work/build.log
echo "build_host: building the host from $sources (log: $log)"
{
	tar -xjf "$sources/$server.tar.bz2" -C "$work"
	tar -xzf "$sources/$eapi.tar.gz" -C "$work"
	# Only the extended-API patch of the SSL package is applied; no SSL code is built.
	(cd "$work/$eapi" && ./configure --with-apache=../$server --with-eapi-only --force)
	"$fixes" "$work/$server"
	# The configure script needs bash: dash's echo breaks it.
	(cd "$work/$server" &&
		CC='gcc -m32' CFLAGS='-fcommon -fgnu89-inline -g -O2' LDFLAGS='-m32' LDFLAGS_SHLIB='-m32' \
			bash ./configure --prefix="$prefix" --enable-rule=EAPI --enable-module=so \
			--enable-module=rewrite &&
		make -j "$(nproc)" && make install)
} >"$log" 2>&1 || { tail -40 "$log" >&2; echo "build_host: the build failed" >&2; exit 1; }
echo "$stamp" >"$prefix/.sources"
echo "build_host: $prefix/bin/httpd"
