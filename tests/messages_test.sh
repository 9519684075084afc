#!/bin/sh
# Checks that the module's log messages and those its reference lists are the same texts.
# The sources' messages are the format strings of their ap_log_error, ap_log_rerror and syslog
# calls, and of log_tool_failure, which writes to both logs; the reference marks each of its
# messages as <code class="message">TEXT</code>.
# usage: messages_test.sh MODULE_SOURCE_DIR REFERENCE
set -eu
export LC_ALL=C
source_dir=$1 reference=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A small C lexer: skips comments and character literals, and for each logging call takes the
# first run of adjacent string literals among its arguments, with their escapes undone.
for file in "$source_dir"/*.cc; do
	case $file in *_test.cc) continue ;; esac
	cat "$file"
done | awk '
BEGIN { RS = "\001"; split("ap_log_error ap_log_rerror syslog log_tool_failure", names, " ") }
function is_ident(c) { return c ~ /[A-Za-z0-9_]/ }
function unescape(c) {
	if (c == "n") return "\n"
	if (c == "t") return "\t"
	return c
}
{
	text = $0; n = length(text); i = 1
	while (i <= n) {
		c = substr(text, i, 1)
		if (substr(text, i, 2) == "//") { while (i <= n && substr(text, i, 1) != "\n") i++; continue }
		if (substr(text, i, 2) == "/*") { e = index(substr(text, i + 2), "*/"); i = e ? i + e + 3 : n + 1; continue }
		if (c == "\"") { i = skip_string(i); continue }
		if (c == "\047") { i++; while (i <= n && substr(text, i, 1) != "\047") i += substr(text, i, 1) == "\\" ? 2 : 1; i++; continue }
		if (is_ident(c) && (i == 1 || !is_ident(substr(text, i - 1, 1)))) {
			j = i; while (j <= n && is_ident(substr(text, j, 1))) j++
			word = substr(text, i, j - i); i = j
			for (k in names) if (word == names[k]) call_at(j)
			continue
		}
		i++
	}
}
function skip_string(p) {
	p++
	while (p <= n && substr(text, p, 1) != "\"") p += substr(text, p, 1) == "\\" ? 2 : 1
	return p + 1
}
# At p, just behind a logging function name: prints the format of the call, if it is one.
function call_at(p,    depth, c, format, found, in_run) {
	while (substr(text, p, 1) ~ /[ \t\n]/) p++
	if (substr(text, p, 1) != "(") return
	depth = 0; format = ""; found = 0; in_run = 0
	for (; p <= n; p++) {
		c = substr(text, p, 1)
		if (c == "(") depth++
		else if (c == ")") { if (--depth == 0) break }
		else if (c == "\"") {
			for (p++; p <= n && substr(text, p, 1) != "\""; p++) {
				c = substr(text, p, 1)
				if (c == "\\") { p++; c = unescape(substr(text, p, 1)) }
				if (!found) format = format c
			}
			in_run = 1
		} else if (c !~ /[ \t\n]/ && in_run) { found = 1; in_run = 0 }
	}
	if (format != "") print format
}' | sort -u >"$work/sources"

grep -o '<code class="message">[^<]*</code>' "$reference" |
	sed 's/^<code class="message">//; s/<\/code>$//; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/\&/g' | sort -u >"$work/reference"

if [ ! -s "$work/sources" ]; then
	echo "no log message found in $source_dir"
	exit 1
fi
status=0
missing=$(comm -23 "$work/sources" "$work/reference")
if [ -n "$missing" ]; then
	echo "logged by the module but not in $reference:"
	echo "$missing" | sed 's/^/  /'
	status=1
fi
extra=$(comm -13 "$work/sources" "$work/reference")
if [ -n "$extra" ]; then
	echo "in $reference but logged nowhere in the module:"
	echo "$extra" | sed 's/^/  /'
	status=1
fi
[ $status -ne 0 ] || echo "$(wc -l <"$work/sources") messages, the same in the sources and the reference"
exit $status
