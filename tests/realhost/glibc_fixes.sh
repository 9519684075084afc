#!/usr/bin/env bash
# Makes the unpacked server tree (1.3.42) build against a current C library; run inside the tree.
# usage: glibc_fixes.sh SERVER_TREE
set -euo pipefail

cd "$1"

# The C library dropped _sys_siglist in 2.32. Without the Linux section's SYS_SIGLIST the server
# fills its own table of signal names, which every version of the library supports.
config=src/include/ap_config.h
sed -i '/^#elif defined(LINUX)/,/^#elif/{/^#define[[:space:]]*SYS_SIGLIST[[:space:]]/d}' "$config"
if sed -n '/^#elif defined(LINUX)/,/^#elif/p' "$config" | grep -q 'SYS_SIGLIST'; then
	echo "glibc_fixes: $config: the Linux section still defines SYS_SIGLIST" >&2
	exit 1
fi

# The C library declares getline itself, so the support tools' static functions of that name
# clash with it; they are renamed.
for tool in htdigest htpasswd logresolve; do
	source=src/support/$tool.c
	grep -q '\<getline\>' "$source" || { echo "glibc_fixes: $source has no getline" >&2; exit 1; }
	sed -i 's/\<getline\>/support_getline/g' "$source"
done
