#!/bin/sh
# Checks the reference's configuration examples in the real host: each one, with the module
# loaded, passes the host's configuration test, and the installed example file is the one the
# reference shows.
# usage: examples_test.sh HOST_PREFIX MODULE REFERENCE EXAMPLE_FILE
set -eu
export LC_ALL=C
host=$1 module=$2 reference=$3 example=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/logs"

# Each <pre class="config"> block of the reference, its entities undone, as block.N.
WORK=$work perl -0ne '
	my $n = 0;
	while (/<pre class="config">(.*?)<\/pre>/sg) {
		my $text = $1;
		$text =~ s/&lt;/</g; $text =~ s/&gt;/>/g; $text =~ s/&quot;/"/g; $text =~ s/&amp;/&/g;
		$n++;
		open(my $out, ">", "$ENV{WORK}/block.$n") or die "block.$n: $!";
		print $out "$text\n";
		close($out);
	}' "$reference"
blocks=$(ls "$work" | grep -c '^block\.' || true)
[ "$blocks" -ge 3 ] || { echo "only $blocks configuration examples found in $reference"; exit 1; }

status=0
if ! grep -qxF 'LoadModule brisel_module /usr/libexec/brisel.so' "$example"; then
	echo "$example does not load /usr/libexec/brisel.so"
	status=1
fi
shown=no
for block in "$work"/block.*; do
	cmp -s "$block" "$example" && shown=yes
done
if [ $shown = no ]; then
	echo "the reference does not show $example as it is"
	status=1
fi

# Each example after the lines a test host needs, with the module built here in place of the
# installed one. The module's listing tool is absent here, so no SSL. define is published:
# each <IfDefine SSL.x> section is read as if the tool had listed its domain.
for block in "$example" "$work"/block.*; do
	{
		echo "ServerRoot $work"
		echo "Port 80"
		echo "PidFile logs/httpd.pid"
		echo "ScoreBoardFile logs/httpd.scoreboard"
		echo "LockFile logs/httpd.lock"
		echo "ErrorLog logs/error_log"
		echo "ResourceConfig /dev/null"
		echo "AccessConfig /dev/null"
		echo "TypesConfig $host/conf/mime.types"
		echo "ServerName test.example"
		grep -q '^LoadModule brisel_module ' "$block" || echo "LoadModule brisel_module $module"
		sed -e "s|/usr/libexec/brisel.so|$module|" -e 's/^<IfDefine SSL\./<IfDefine !SSL./' "$block"
	} >"$work/httpd.conf"
	if ! "$host/bin/httpd" -t -f "$work/httpd.conf" >"$work/out" 2>&1 || [ "$(tail -1 "$work/out")" != "Syntax OK" ]; then
		echo "the host's configuration test refuses this example:"
		sed 's/^/  | /' "$block"
		sed 's/^/  host: /' "$work/out"
		status=1
	fi
done
[ $status -ne 0 ] || echo "$blocks examples of the reference and the example file pass httpd -t with the module"
exit $status
