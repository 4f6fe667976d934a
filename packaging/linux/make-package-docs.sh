#!/usr/bin/env bash
# Writes the files of the Debian package that are made at package time, gzipped as Debian wants them
# (gzip -9n: no name, no time stamp, so the same inputs give the same bytes): the manual pages of
# both programs and the package's changelog.
#
#   make-package-docs.sh CLI_PROGRAM CHANGELOG OUTDIR
#       -> OUTDIR/square-counter-cli.1.gz, OUTDIR/square-counter.1.gz, OUTDIR/changelog.Debian.gz
#
# The command-line program's page is its own --help text, so that the two never disagree. The window
# program takes no arguments and has no --help; its page says what it is and points to the other.
set -euo pipefail
cli="$1"
changelog="$2"
out="$3"
mkdir -p "$out"
gzip -9n -c "$changelog" >"$out/changelog.Debian.gz"
version="$("$cli" --version | awk '{print $NF}')"
date="$(date -u -d "@${SOURCE_DATE_EPOCH:-$(stat -c %Y "$cli")}" +%Y-%m-%d)"

# Text as roff: backslashes kept, every line begun with \& (a leading dot or quote stays text), minus
# signs as minus signs.
as_roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e 's/^/\\\&/'; }

header() {  # NAME SUMMARY
  printf '.TH %s 1 "%s" "%s %s" "User Commands"\n' "$(echo "$1" | tr a-z A-Z)" "$date" "$1" "$version"
  printf '.SH NAME\n%s \\- %s\n' "$(echo "$1" | as_roff | sed 's/^\\&//')" "$2"
}

{
  header square-counter-cli "count small gray, red and pink squares in images"
  printf '.SH DESCRIPTION\n'
  printf 'The command-line program of Square Counter. Its options and exit statuses, as\n'
  printf '.B square\\-counter\\-cli \\-\\-help\nprints them (in Japanese and English):\n'
  printf '.PP\n.nf\n'
  "$cli" --help | as_roff
  printf '.fi\n'
  printf '.SH SEE ALSO\n.BR square\\-counter (1)\n'
} | gzip -9n >"$out/square-counter-cli.1.gz"

{
  header square-counter "count small gray, red and pink squares in images (window)"
  printf '.SH SYNOPSIS\n.B square\\-counter\n'
  printf '.SH DESCRIPTION\n'
  printf 'The window program of Square Counter (its texts are Japanese). It counts small\n'
  printf 'squares of three target colours, gray, red and pink, filled or outlined, in one\n'
  printf 'image file or in every image of a folder tree, and writes into an output folder an\n'
  printf 'annotated copy of each image, with a red frame around every square counted, and\n'
  printf 'one table of the counts,\n.IR square_results.csv .\n'
  printf '.PP\n'
  printf 'It takes no arguments: the input, the detection parameters, the three colours and\n'
  printf 'the output folder are chosen in the window, which keeps them from one start to the next.\n'
  printf '.SH SEE ALSO\n.BR square\\-counter\\-cli (1)\n'
} | gzip -9n >"$out/square-counter.1.gz"
