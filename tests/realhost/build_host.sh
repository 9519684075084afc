#!/usr/bin/env bash
# Builds the real host (the web server 1.3.42 with the extended API, 32-bit) from its public
# sources into PREFIX, as a distribution builds it: position-independent with RELRO, so the
# directory module's handler table is read-only. Does nothing when PREFIX already holds a host
# built from the same sources.
# usage: build_host.sh SOURCES WORK PREFIX
#   SOURCES  folder with apache_1.3.42.tar.bz2, mod_ssl-2.8.31-1.3.42.tar.gz, glibc-fixes.diff
#   WORK     scratch folder for unpacking and building
#   PREFIX   where the host is installed (bin/httpd, bin/apxs, include/, conf/)
set -euo pipefail

sources=$1 work=$2 prefix=$3
server=apache_1.3.42
eapi=mod_ssl-2.8.31-1.3.42
for file in $server.tar.bz2 $eapi.tar.gz glibc-fixes.diff; do
	[ -r "$sources/$file" ] || { echo "build_host: $sources/$file is missing" >&2; exit 1; }
done

stamp=$(cd "$sources" && sha256sum $server.tar.bz2 $eapi.tar.gz glibc-fixes.diff | sha256sum | cut -c1-16)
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
	(cd "$work/$server" && patch -p1 <"$sources/glibc-fixes.diff")
	# The configure script needs bash: dash's echo breaks it.
	(cd "$work/$server" &&
		CC='gcc -m32' CFLAGS='-fcommon -fgnu89-inline -g -O2' LDFLAGS='-m32' LDFLAGS_SHLIB='-m32' \
			bash ./configure --prefix="$prefix" --enable-rule=EAPI --enable-module=so \
			--enable-module=rewrite &&
		make -j "$(nproc)" && make install)
} >"$log" 2>&1 || { tail -40 "$log" >&2; echo "build_host: the build failed" >&2; exit 1; }
echo "$stamp" >"$prefix/.sources"
echo "build_host: $prefix/bin/httpd"
