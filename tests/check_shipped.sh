#!/bin/sh
# Checks a shipped binary: 32-bit x86 ELF, only the allowed libraries, the allowed exports, no
# 32-bit file-information, directory-reading or open call, and no path of the build machine
# inside.
# usage: check_shipped.sh FILE SOURCE_DIR BINARY_DIR "ALLOWED_NEEDED" "ALLOWED_EXPORTS"
set -eu
file=$1 source_dir=$2 binary_dir=$3 allowed_needed=$4 allowed_exports=$5
status=0

case "$(file -b "$file")" in
"ELF 32-bit LSB"*"Intel 80386"*) ;;
*) echo "$file: not a 32-bit x86 ELF file: $(file -b "$file")"; status=1 ;;
esac

needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
if [ "$needed" != "$allowed_needed " ]; then
	echo "$file: needs '$needed', expected '$allowed_needed '"
	status=1
fi

if [ -n "$allowed_exports" ]; then
	exports=$(nm -D --defined-only "$file" | awk '{print $3}' | sort | tr '\n' ' ')
	if [ "$exports" != "$allowed_exports " ]; then
		echo "$file: exports '$exports', expected '$allowed_exports '"
		status=1
	fi
fi

# The 32-bit forms of these calls fail on inode numbers or offsets past 32 bits (large file
# systems, layered mounts); a shipped binary uses the 64-bit forms.
narrow=$(nm -D --undefined-only "$file" |
	awk '{ sub(/@.*/, "", $2); print $2 }' |
	grep -xE 'readdir|readdir_r|scandir|stat|lstat|fstat|fstatat|__xstat|__lxstat|__fxstat|open|openat|pread|lseek|fopen|ftello|fseeko' |
	sort | tr '\n' ' ' || true)
if [ -n "$narrow" ]; then
	echo "$file: imports the 32-bit calls $narrow"
	status=1
fi

for dir in "$source_dir" "$binary_dir"; do
	if strings -a "$file" | grep -qF "$dir"; then
		echo "$file: holds the build machine path $dir"
		status=1
	fi
done
exit $status
