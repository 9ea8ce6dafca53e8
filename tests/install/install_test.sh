#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR under the prefix /usr and checks what lands
# there: every program in bin answers --version with the project's version; each has its
# manual page in share/man/man1, which man -l renders and groff -ww -z passes without a
# warning; the options its --help lists and those its page lists under OPTIONS are the
# same; README.md and the sample PRINTER.CFG are in share/doc/marlova. Every file of the
# documentation a page names is one the install holds, under its own prefix: checked for
# this install and for a second one under /usr/local, the prefix the README installs to.
#
#   tests/install/install_test.sh BUILD_DIR
#
# How options are compared. Both sides are reduced to a set of option words:
#   - words that start with a dash (-x, --long; "=VALUE" or "[=VALUE]" after one is
#     dropped), and
#   - words of a single letter or digit, which is how marlova and marlconv take their
#     parameters B, b and 1.
# Longer words (DIRECTORY, FILE, "or") are names of values and are not compared.
# From --help the words are taken from the option table: lines indented by 1 to 6 blanks,
# each up to its first run of two blanks (the rest is the description; deeper lines are
# descriptions carried on). From the page they are taken from the tags of the paragraphs
# under .SH OPTIONS: the line after .TP or .TQ, or the first argument of .IP, with the font
# macros and escapes taken off. Every option word of --help must be a tag word of the page,
# and every tag word of the page an option word of --help. A program whose --help lists
# "Subcommands:" has the help of each subcommand (PROGRAM help SUB) read as well.
set -uo pipefail

build="${1:?usage: install_test.sh BUILD_DIR}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
failures=0
source "$(dirname "$0")/doc_paths.sh"

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The option words of the lines on stdin (option table terms or page tags), one a line.
option_words() {
  awk '{
    n = split($0, words, /[ ,|]+/)
    for (k = 1; k <= n; k++) {
      w = words[k]
      gsub(/[][<>{}]/, "", w)
      sub(/=.*$/, "", w)
      if (w ~ /^--?[A-Za-z0-9]/ || w ~ /^[A-Za-z0-9]$/) print w
    }
  }' | sort -u
}

# Option words of a --help text on stdin, one a line.
help_options() {
  awk '
    /^ +[^ ]/ && match($0, /[^ ]/) <= 7 {
      term = $0
      sub(/^ +/, "", term)
      gap = index(term, "  ")
      if (gap > 0) term = substr(term, 1, gap - 1)
      print term
    }' | option_words
}

# Option words of the OPTIONS section of a manual page (roff source on stdin), one a line.
page_options() {
  awk '
    # The text a tag line shows: macro arguments joined (the alternating font macros join
    # theirs without a blank), quotes, font changes and escapes taken off.
    function shown(line,    macro, joiner, out, arg, c, i, quoted) {
      if (line ~ /^[.\047]/) {
        macro = line
        sub(/[ \t].*$/, "", macro)
        line = substr(line, length(macro) + 1)
        joiner = (macro ~ /^[.\047](BR|RB|BI|IB|IR|RI)$/) ? "" : " "
        out = ""; arg = ""; quoted = 0
        for (i = 1; i <= length(line); i++) {
          c = substr(line, i, 1)
          if (c == "\"") { quoted = !quoted; continue }
          if (!quoted && (c == " " || c == "\t")) {
            if (arg != "") { out = (out == "" ? arg : out joiner arg); arg = "" }
            continue
          }
          arg = arg c
        }
        if (arg != "") out = (out == "" ? arg : out joiner arg)
        line = out
      }
      gsub(/\\f\[[^]]*\]/, "", line)
      gsub(/\\f\([A-Za-z][A-Za-z]/, "", line)
      gsub(/\\f[A-Za-z0-9]/, "", line)
      gsub(/\\-/, "-", line)
      gsub(/\\[&%|^]/, "", line)
      gsub(/\\[ ~]/, " ", line)
      gsub(/\\e/, "\\", line)
      gsub(/\\\(aq/, "\047", line)
      return line
    }
    /^[.\047]\\"/ { next }
    /^[.\047]SH/ { section = $0; sub(/^[.\047]SH[ \t]*/, "", section); gsub(/"/, "", section); tag = 0; next }
    section != "OPTIONS" { next }
    /^[.\047](TP|TQ)([ \t]|$)/ { tag = 1; next }
    /^[.\047]IP[ \t]/ {
      line = $0
      sub(/^[.\047]IP[ \t]+/, "", line)
      if (line ~ /^"/) { line = substr(line, 2); sub(/".*$/, "", line) } else sub(/[ \t].*$/, "", line)
      text = shown(line); tag = 0
    }
    tag == 1 { text = shown($0); tag = 0 }
    text != "" { print text; text = "" }' | option_words
}

# The words of list $1 that are missing from list $2.
missing_from() { comm -23 <(printf '%s\n' "$1") <(printf '%s\n' "$2") | grep -v '^$' | tr '\n' ' '; }

dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
if ! DESTDIR="$dest/root" cmake --install "$build" --prefix /usr >"$dest/install.log" 2>&1; then
  cat "$dest/install.log"
  echo "install_test: cmake --install failed"
  exit 1
fi
prefix="$dest/root/usr"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

mapfile -t programs < <(ls "$prefix/bin" 2>/dev/null)
for required in marlova marlconv; do
  [ -x "$prefix/bin/$required" ] || fail "$required is not installed in bin"
done

for program in "${programs[@]}"; do
  exe="$prefix/bin/$program"
  echo "--- $program"

  out="$(timeout 20 "$exe" --version </dev/null 2>&1)"
  rc=$?
  [ $rc -eq 0 ] || fail "$program --version ends with status $rc"
  [[ "$out" == *"$version"* ]] || fail "$program --version does not name version $version: $out"

  page="$prefix/share/man/man1/$program.1.gz"
  if [ ! -f "$page" ]; then
    fail "$program has no manual page $page"
    continue
  fi
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$dest/rendered" 2>"$dest/man.err"; then
    fail "man -l $program.1 fails: $(cat "$dest/man.err")"
  fi
  [ -s "$dest/man.err" ] && fail "man -l $program.1 warns: $(cat "$dest/man.err")"
  grep -q "^NAME" "$dest/rendered" || fail "man -l $program.1 shows no NAME section"
  zcat "$page" | groff -man -ww -z 2>"$dest/groff.err"
  [ -s "$dest/groff.err" ] && fail "groff -ww -z $program.1 warns: $(cat "$dest/groff.err")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    zcat "$page" | grep -Eq "^\.SH \"?$section\"?\$" || fail "$program.1 has no $section section"
  done

  help="$(timeout 20 "$exe" --help </dev/null 2>&1)"
  rc=$?
  [ $rc -eq 0 ] || fail "$program --help ends with status $rc"
  # A program with subcommands lists them under "Subcommands:"; each one's own help
  # (PROGRAM help SUB) adds its options.
  for sub in $(awk '/^Subcommands:/ { on = 1; next } on && /^$/ { on = 0 } on { print $1 }' <<<"$help"); do
    help+=$'\n'"$(timeout 20 "$exe" help "$sub" </dev/null 2>&1)" ||
      fail "$program help $sub ends with status $?"
  done
  from_help="$(help_options <<<"$help")"
  from_page="$(zcat "$page" | page_options)"
  [ -n "$from_help" ] || fail "$program --help lists no option"
  echo "options: $(tr '\n' ' ' <<<"$from_help")"
  absent="$(missing_from "$from_help" "$from_page")"
  [ -z "$absent" ] || fail "$program --help lists options its manual page does not: $absent"
  extra="$(missing_from "$from_page" "$from_help")"
  [ -z "$extra" ] || fail "the manual page of $program lists options its --help does not: $extra"
done

for page in "$prefix"/share/man/man1/*; do
  name="$(basename "$page" .1.gz)"
  [ -x "$prefix/bin/$name" ] || fail "manual page $(basename "$page") belongs to no installed program"
done
check_page_doc_paths "$dest/root" /usr "$prefix"/share/man/man1/*

# The same build installed under another prefix: its pages name that prefix's files.
if DESTDIR="$dest/local" cmake --install "$build" --prefix /usr/local >"$dest/install-local.log" 2>&1; then
  check_page_doc_paths "$dest/local" /usr/local "$dest"/local/usr/local/share/man/man1/*
else
  cat "$dest/install-local.log"
  fail "cmake --install --prefix /usr/local failed"
fi

doc="$prefix/share/doc/marlova"
cmp -s "$doc/README.md" "$source_dir/README.md" || fail "share/doc/marlova/README.md is not the README"
# The sample PRINTER.CFG is the example the README shows: the first block of its Printing section.
readme_sample="$(awk '/^```/ { if (inside) exit; if (shown) inside = 1; next } /^## Printing/ { shown = 1 } inside' \
  "$source_dir/README.md")"
if [ ! -f "$doc/PRINTER.CFG" ]; then
  fail "share/doc/marlova/PRINTER.CFG is not installed"
elif [ "$readme_sample" != "$(cat "$doc/PRINTER.CFG")" ]; then
  fail "share/doc/marlova/PRINTER.CFG is not the README's example"
fi

if [ $failures -gt 0 ]; then
  echo "install_test: $failures failure(s)"
  exit 1
fi
echo "install_test: ${#programs[@]} programs installed and checked: ${programs[*]}"
