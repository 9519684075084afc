#!/bin/sh
# Runs the demo in the real host and checks that it prints every line it promises, with the
# answers the module gives, and no internal define without its label; then runs it on a copy of
# its configuration whose main server previews, and checks that it marks the answers that differ
# and exits 1.
# usage: demo_test.sh SOURCE_DIR BINARY_DIR
set -eu
export LC_ALL=C
source_dir=$1 binary_dir=$2
out=$(mktemp)
copy=$(mktemp -d)
trap 'rm -rf "$out" "$copy"' EXIT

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
   [ok] httpd -t: Syntax OK
   [ok] error log: 2 times "brisel: enabled" (a start reads the configuration twice)
   0 tolvi_start_defines   (internal: the module's start marker)
   1 SSL.alpha.example
   2 SSL.beta.example
   3 tolvi_define_slots:...   (internal: the module's record of its slots)
   [ok] 4 entries: the module's marker, the two SSL. defines, the module's record
   [ok] GET http://127.0.0.2:PORT/ -> 200 OK  (text/html, <p>site1</p>)
     | site1/fst/var/www/html/.htaccess: site 1, jailed
     | 1	rebuilt	Options All +Indexes
     | 	to	Options ExecCGI Includes Indexes SymLinksIfOwnerMatch +Indexes
     | 2	dropped	Options FollowSymLinks
     | 3	dropped	AddType perl-script .pl
     | 4	kept	DirectoryIndex index.html
   [ok] brisel-check: rebuilt dropped dropped kept exit 1
   [ok] GET http://127.0.0.1:PORT/site1/docs/ -> 200 OK  (text/html, Index of /admin1/docs)
   [ok] GET http://127.0.0.1:PORT/site1/docs/link.txt -> 403 Forbidden
   [ok] the error log's line for it: [error] [client 127.0.0.1] Symbolic link not allowed: demo/root/home/virtual/site1/fst/var/www/html/docs/link.txt
   [ok] GET http://127.0.0.1:PORT/site1/hello.pl -> 200 OK  (text/plain, print "hello\n";)
     | site2/fst/var/www/html/.htaccess: site 2, not jailed
     | 1	kept	Options All +Indexes
     | 2	kept	Options FollowSymLinks
     | 3	kept	AddType perl-script .pl
     | 4	kept	DirectoryIndex index.html
   [ok] brisel-check: kept kept kept kept exit 0
   [ok] GET http://127.0.0.1:PORT/site2/docs/ -> 403 Forbidden
   [ok] GET http://127.0.0.1:PORT/site2/docs/link.txt -> 200 OK  (text/plain, site 2 notes)
   [ok] GET http://127.0.0.1:PORT/site2/hello.pl -> 200 OK  (perl-script, print "hello\n";)
   [ok] GET http://127.0.0.1:PORT/~admin1/ -> 403 Forbidden
   [ok] GET http://127.0.0.1:PORT/%7Eadmin1/ -> 403 Forbidden
   [ok] GET http://127.0.0.1:PORT/admin1/ -> 403 Forbidden
     | 127.0.0.1 "GET /~admin1/ HTTP/1.1" 403
     | 127.0.0.1 "GET /%7Eadmin1/ HTTP/1.1" 403
     | 127.0.0.1 "GET /admin1/ HTTP/1.1" 403
   [ok] the error log has 0 lines for them
   [ok] GET http://127.0.0.1:PORT/site1/docs -> 301 Moved Permanently  (Location: http://demo.example:PORT/site1/docs/)
   [ok] GET http://127.0.0.1:PORT/site1/docs?page=2 -> 301 Moved Permanently  (Location: http://demo.example:PORT/site1/docs/?page=2)
   [ok] GET http://127.0.0.3:PORT/~admin1/ -> 200 OK  (text/html, <p>site1</p>)
   [ok] error log: 3 times "brisel: enabled" (once more for the restart)
demo: 24 checks, every one as expected; the host is stopped
LINES

# After the restart: the define list as before, the <IfDefine> virtual host still serves, the
# preview path is still refused.
after=$(tail -5 "$out" | head -4)
if [ "$after" != "   3 tolvi_define_slots:...   (internal: the module's record of its slots)
   [ok] 4 entries: the module's marker, the two SSL. defines, the module's record
   [ok] GET http://127.0.0.2:PORT/ -> 200 OK  (text/html, <p>site1</p>)
   [ok] GET http://127.0.0.1:PORT/~admin1/ -> 403 Forbidden" ]; then
	echo "after the restart: $after"
	status=1
fi
if grep 'tolvi_' "$out" | grep -v '(internal: ' | grep -q .; then
	echo "internal defines shown without their label:"
	grep 'tolvi_' "$out" | grep -v '(internal: '
	status=1
fi
[ $status -eq 0 ] || { echo "the demo printed:"; cat "$out"; }

# The same demo on its sample tree, its configuration changed so that the main server previews:
# the refusals it expects do not come.
# The host serves as nobody, who must reach the copy.
chmod 755 "$copy"
mkdir "$copy/demo"
cp "$source_dir/demo/run" "$copy/demo/run"
sed 's/^AdminPreview Off$/AdminPreview On/' "$source_dir/demo/httpd.conf" >"$copy/demo/httpd.conf"
ln -s "$source_dir/demo/root" "$source_dir/demo/htdocs" "$copy/demo/"
if "$copy/demo/run" "$binary_dir" >"$out" 2>&1; then
	echo "the demo exited 0 although the main server previews"
	status=1
fi
if ! grep -qxF '   [differs] GET http://127.0.0.1:PORT/~admin1/ -> 200 OK  (text/html, <p>site1</p>)' "$out" ||
	! grep -qxF '             expected: 403 Forbidden' "$out" ||
	! tail -1 "$out" | grep -qx 'demo: [1-9][0-9]* of 24 checks not as expected; the host is stopped'; then
	echo "the demo on a previewing main server printed:"
	cat "$out"
	status=1
fi

[ $status -ne 0 ] || echo "the demo printed every promised line, and marks and counts an answer that differs"
exit $status
