#!/bin/sh
# Runs the demo in the real host and checks that it prints every line it promises, with the
# answers the module gives, and no internal define without its label.
# usage: demo_test.sh SOURCE_DIR BINARY_DIR
set -eu
export LC_ALL=C
source_dir=$1 binary_dir=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT

if ! "$source_dir/demo/run" "$binary_dir" >"$out" 2>&1; then
	cat "$out"
	echo "the demo failed"
	exit 1
fi

status=0
while IFS= read -r line; do
	if ! grep -qxF -- "$line" "$out"; then
		echo "missing: $line"
		status=1
	fi
done <<'LINES'
   httpd -t: Syntax OK
   error log: 2 times "brisel: enabled" (a start reads the configuration twice)
   0 tolvi_start_defines   (internal: the module's start marker)
   1 SSL.alpha.example
   2 SSL.beta.example
   3 tolvi_define_slots:...   (internal: the module's record of its slots)
   GET http://127.0.0.2:PORT/ -> 200 OK  (text/html, <p>site1</p>)
     | Options All +Indexes
     | Options FollowSymLinks
     | AddType perl-script .pl
   GET http://127.0.0.1:PORT/site1/docs/ -> 200 OK  (text/html, Index of /admin1/docs)
   GET http://127.0.0.1:PORT/site1/hello.pl -> 200 OK  (text/plain, print "hello\n";)
   GET http://127.0.0.1:PORT/site2/docs/ -> 403 Forbidden
   GET http://127.0.0.1:PORT/site2/hello.pl -> 200 OK  (perl-script, print "hello\n";)
   GET http://127.0.0.1:PORT/~admin1/ -> 403 Forbidden
   GET http://127.0.0.1:PORT/%7Eadmin1/ -> 403 Forbidden
   GET http://127.0.0.1:PORT/admin1/ -> 403 Forbidden
     | 127.0.0.1 "GET /~admin1/ HTTP/1.1" 403
     | 127.0.0.1 "GET /%7Eadmin1/ HTTP/1.1" 403
   GET http://127.0.0.1:PORT/site1/docs -> 301 Moved Permanently  (Location: http://demo.example:PORT/site1/docs/)
   GET http://127.0.0.1:PORT/site1/docs?page=2 -> 301 Moved Permanently  (Location: http://demo.example:PORT/site1/docs/?page=2)
   GET http://127.0.0.3:PORT/~admin1/ -> 200 OK  (text/html, <p>site1</p>)
   error log: 3 times "brisel: enabled" (once more for the restart)
   the same 4 entries: every define in its slot again
demo: done; the host is stopped
LINES

# After the restart: the <IfDefine> virtual host still serves, the preview path is still refused.
after=$(tail -3 "$out" | head -2)
if [ "$after" != "   GET http://127.0.0.2:PORT/ -> 200 OK  (text/html, <p>site1</p>)
   GET http://127.0.0.1:PORT/~admin1/ -> 403 Forbidden" ]; then
	echo "after the restart: $after"
	status=1
fi
if grep 'tolvi_' "$out" | grep -v '(internal: ' | grep -q .; then
	echo "internal defines shown without their label:"
	grep 'tolvi_' "$out" | grep -v '(internal: '
	status=1
fi
[ $status -eq 0 ] || { echo "the demo printed:"; cat "$out"; }
[ $status -ne 0 ] || echo "the demo printed every promised line"
exit $status
