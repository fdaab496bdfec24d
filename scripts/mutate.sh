#!/usr/bin/env bash
# Single-line mutants of the named source files, one at a time: each is written into the
# file, built, judged by the tests that cover the file, and the file is restored. A mutant
# the tests let through (a survivor) is a missing test or an equivalent change; the README's
# "Build and test" section says how to tell which. A tool for one's own change, not a CI gate.
#
#   bash scripts/mutate.sh [options] FILE...
#
# Mutants (at most one change per mutant, never inside a string, character or comment):
#   comparisons   < <=, > >=, == != flipped (binary operators written with spaces around)
#   logic         && ||  (and  or  in Python) swapped; one comparison of such a chain
#                 dropped (made false in ||, true in &&)
#   constants     a number's integer digits one up and one down: 12 -> 13 and 11, 1.5 -> 2.5
#                 and 0.5, 0x20 -> 0x21 and 0x1f (no octal, binary or very long numbers)
#   statements    a one-line return, throw/raise, continue, break, ++/--, call or assignment
#                 dropped (also after "if (...)", "for (...)", "while (...)" and "else")
#   calls         a call of one plain argument replaced by it: trimmed(name) -> name
#   lists         one string dropped from a one-line list of strings
# Lines never mutated: blank, comment and preprocessor lines, lines of strings alone,
# static_assert lines, and lines marked in the source:
#   ...  // mutate: skip        this line      (# mutate: skip in Python)
#   // mutate: off ... // mutate: on            the lines between
#
# The tests: a CTest selection from the path (overridden by --tests):
#   src/main/cpp/**  -L native (add others with --with java,python)
#   tools/replay/**  -L replay and -L python;  python/**  -L python;  anything else: all tests
# A mutant counts as killed when the selected tests fail, as killed by the compiler when the
# build fails, as timed out when the tests run longer than 10 times the unmutated run (at
# least 30 s); otherwise it survived. A C or C++ file the build does not compile is named in
# the report and not tried. Progress goes to standard error, the report to standard output.
#
# Every file is restored after each mutant, on errors and on SIGINT, SIGTERM and SIGHUP, and
# checked against its original at the end (and with git diff where git saw it unchanged).
# The originals are kept in BUILD/mutate.XXXXXX while it runs: after a kill -9, copy yours
# back from there.
# Exit status: 0 with the report (survivors or not), 1 when the tests fail without a mutant
# or a file could not be restored, 2 on a usage error, 128 + the signal's number when stopped
# by SIGINT, SIGTERM or SIGHUP.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sep=$'\037'  # the field separator of mutant records: a byte no source line holds

usage() {
  cat <<'EOF'
usage: bash scripts/mutate.sh [options] FILE...
  --build DIR        build folder, configured with -DALG_BUILD_TESTS=ON (default: build)
  --tests 'ARGS'     ctest arguments selecting the tests, split at spaces (default: from path)
  --with LABELS      labels added to the selection from the path, e.g. java,python
  --lines A-B        mutate lines A to B only
  --limit N          at most N mutants per file, a sample fixed by --seed
  --seed S           the sample's seed, a whole number (default: 1)
  --list             print the mutants and run nothing
  --jobs N           parallel build and test jobs (default: the number of processors)
EOF
}

usage_error() {
  echo "mutate: $*" >&2
  usage >&2
  exit 2
}

# ---------------------------------------------------------------------------------------
# The mutants of one file, one record per line: LINE <sep> WHAT <sep> MUTATED LINE.
# awk reads the file once; `mask` blanks strings, characters and comments (same length, so
# that positions in the mask are positions in the line) and every operator works on the mask.
read -r -d '' generator <<'AWK'
function emit(what, text) {
    if (text == $0 || (NR SUBSEP text) in seen) return
    seen[NR SUBSEP text] = 1
    printf "%d%s%s%s%s\n", NR, sep, what, sep, text
}
function replaced(pos, len, by) { return substr($0, 1, pos - 1) by substr($0, pos + len) }

# The line with literals and comments turned into backquotes; sets in_block for a /* that
# is still open at the end of the line.
function mask(s,    out, i, n, c, q) {
    out = ""; n = length(s); i = 1
    while (i <= n) {
        c = substr(s, i, 1)
        if (c == "\"" || c == "'") {
            q = c; out = out "`"; i++
            while (i <= n) {
                c = substr(s, i, 1); out = out "`"; i++
                if (c == "\\" && i <= n) { out = out "`"; i++; continue }
                if (c == q) break
            }
            continue
        }
        if ((lang == "c" && substr(s, i, 2) == "//") || (lang == "py" && c == "#")) {
            while (i <= n) { out = out "`"; i++ }
            break
        }
        if (lang == "c" && substr(s, i, 2) == "/*") {
            out = out "``"; i += 2
            while (i <= n && substr(s, i, 2) != "*/") { out = out "`"; i++ }
            if (i > n) { in_block = 1; break }
            out = out "``"; i += 2
            continue
        }
        out = out c; i++
    }
    return out
}

# Lines that hold no code to mutate; also keeps the comment, docstring and marker states.
function skipped(raw, m,    t) {
    if (raw ~ /mutate: off/) { off = 1; return 1 }
    if (raw ~ /mutate: on/) { off = 0; return 1 }
    if (off || raw ~ /mutate: skip/) return 1
    if (NR < lo || NR > hi) return 1
    t = raw; sub(/^[ \t]+/, "", t)
    if (lang == "c" && (t ~ /^#/ || t ~ /^static_assert/)) return 1
    t = m; gsub(/[]` \t+,;:(){}[]/, "", t)
    return t == ""
}

# Comparisons and logical operators written with a space either side.
function operators(m,    i, n, k) {
    n = length(m)
    for (i = 1; i <= n; i++) {
        for (k = 1; k <= nswap; k++)
            if (substr(m, i, length(from[k])) == from[k]) {
                emit(trim(from[k]) " -> " trim(to[k]), replaced(i, length(from[k]), to[k]))
                break
            }
    }
}
function trim(s) { gsub(/^ +| +$/, "", s); return s }

# One comparison of an && / || chain dropped: the comparison right of each connective and
# the one left of it, when both sides are single words.
function conditions(m,    i, n, k, conn, after, before, neutral) {
    n = length(m)
    for (i = 1; i <= n; i++) {
        conn = ""
        for (k = 1; k <= nconn; k++)
            if (substr(m, i, length(conns[k])) == conns[k]) { conn = conns[k]; break }
        if (conn == "") continue
        neutral = neutral_of[conn]
        after = substr(m, i + length(conn))
        if (match(after, /^[^ ()]+ (==|!=|<=|>=|<|>) [^ ()]+/) &&
            index(" )", substr(after, RLENGTH + 1, 1)) > 0)
            emit("drop " substr($0, i + length(conn), RLENGTH),
                 replaced(i + length(conn), RLENGTH, neutral))
        else if (RSTART == 1 && RLENGTH == length(after))  # up to the end of the line
            emit("drop " substr($0, i + length(conn), RLENGTH),
                 replaced(i + length(conn), RLENGTH, neutral))
        before = substr(m, 1, i - 1)
        if (match(before, /[^ ()]+ (==|!=|<=|>=|<|>) [^ ()]+$/) &&
            (RSTART == 1 || index(" (", substr(before, RSTART - 1, 1)) > 0))
            emit("drop " substr($0, RSTART, RLENGTH), replaced(RSTART, RLENGTH, neutral))
        i += length(conn) - 1
    }
}

# Numbers: the integer digits one up and one down (hexadecimal ones in hexadecimal, with
# their width and case).
function constants(m,    i, j, n, c, hex, first, digits, ok, v, what, tail) {
    n = length(m); i = 1
    while (i <= n) {
        c = substr(m, i, 1)
        if (c ~ /[A-Za-z_]/) {  # an identifier, digits included
            while (i <= n && substr(m, i, 1) ~ /[A-Za-z0-9_]/) i++
            continue
        }
        if (c !~ /[0-9]/ || substr(m, i - 1, 1) == ".") { i++; continue }
        hex = substr(m, i, 2) ~ /^0[xX]/
        first = hex ? i + 2 : i
        for (j = first; j <= n && substr(m, j, 1) ~ (hex ? "[0-9A-Fa-f]" : "[0-9]"); j++) {}
        digits = substr(m, first, j - first)
        ok = digits != "" && length(digits) <= (hex ? 12 : 15)
        if (!hex && substr(m, j, 1) ~ /[bB]/) ok = 0  # binary
        if (!hex && substr(m, j, 1) != "." && digits ~ /^0[0-9]/) ok = 0  # octal
        c = j  # the end of the digits; then fraction, exponent and suffix
        while (j <= n && substr(m, j, 1) ~ /[0-9A-Za-z_.]/) j++
        if (!hex && substr(m, j - 1, 1) ~ /[eE]/ && substr(m, j, 1) ~ /[-+]/)
            for (j++; j <= n && substr(m, j, 1) ~ /[0-9]/; j++) {}
        if (ok) {
            v = hex ? hex_value(digits) : digits + 0
            what = substr(m, i, j - i) " -> " substr(m, i, first - i)
            tail = substr(m, c, j - c)
            emit(what number_text(v + 1, hex, digits) tail,
                 replaced(first, c - first, number_text(v + 1, hex, digits)))
            if (v >= 1)
                emit(what number_text(v - 1, hex, digits) tail,
                     replaced(first, c - first, number_text(v - 1, hex, digits)))
        }
        i = j
    }
}
function hex_value(s,    v, k) {
    v = 0
    for (k = 1; k <= length(s); k++)
        v = v * 16 + index("0123456789abcdef", tolower(substr(s, k, 1))) - 1
    return v
}
function number_text(v, hex, like,    s, d, set) {  # like: the digits it replaces
    if (!hex) return sprintf("%.0f", v)
    set = (like ~ /[A-F]/) ? "0123456789ABCDEF" : "0123456789abcdef"
    s = ""
    do { d = v % 16; s = substr(set, d + 1, 1) s; v = (v - d) / 16 } while (v > 0)
    while (length(s) < length(like)) s = "0" s
    return s
}

# A call of one plain argument replaced by the argument: trimmed(name) -> name. Not method
# calls, not a call that starts a statement (dropping that statement is another mutant).
function wrappers(m,    rest, base, at, name, arg) {
    rest = m; base = 0
    # a name (with its namespaces) and "(" a word, member or element ")"
    while (match(rest, "[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*" \
                       "[(][A-Za-z_][]A-Za-z0-9_.[>-]*[)]")) {
        at = base + RSTART
        name = substr(m, at, RLENGTH); sub(/\(.*/, "", name)
        arg = substr($0, at + length(name) + 1, RLENGTH - length(name) - 2)
        base += RSTART + RLENGTH - 1; rest = substr(m, base + 1)
        if (substr(m, at - 1, 1) ~ /[A-Za-z0-9_.:>]/) continue  # a method, or inside a name
        if (starts_statement && substr(m, 1, at - 1) ~ /^[ \t]*$/) continue
        if (name ~ /^(if|for|while|switch|return|sizeof|alignof|decltype|catch|not|and|or|in)$/)
            continue
        emit("drop call " name "()", replaced(at, RLENGTH, arg))
    }
}

# The statement of a line dropped, with what it was.
function statement_kind(s,    t) {
    t = s
    if (lang == "c") {
        if (t !~ /;$/) return ""
        if (balance(t) != 0) return ""
    } else {
        if (balance(t) != 0 || t ~ /[\\,:([{]$/) return ""
    }
    if (t ~ /^return([ ;(]|$)/) return "drop return"
    if (t ~ /^(continue|break);?$/) return "drop " (t ~ /^continue/ ? "continue" : "break")
    if (t ~ /^(throw|raise)[ ;(]/) return "drop " (lang == "c" ? "throw" : "raise")
    if (t ~ /^(\+\+|--)[A-Za-z_]/ || t ~ /[]A-Za-z0-9_](\+\+|--);$/)
        return "drop " (t ~ /\+\+/ ? "++" : "--")
    if (t ~ /^[*]?[A-Za-z_][]A-Za-z0-9_.:>[-]* ([-+*\/%|&^]|<<|>>)?= /) return "drop assignment"
    if (t ~ /^(::)?[A-Za-z_][]A-Za-z0-9_:.>[-]*\(/ && t ~ /\);?$/) return "drop call"
    return ""
}
function balance(s,    t, opens, closes) {
    t = s; opens = gsub(/[([{]/, "", t)
    t = s; closes = gsub(/[])}]/, "", t)
    return opens - closes
}

# Statements that start the line, or follow "if (...)", "for (...)", "while (...)" or "else"
# on it; the first only where the line above ended a statement or opened a block.
function statements(m,    lead, t, start, level, i, n, c, kind, tail, blank) {
    if (!starts_statement) return
    match(m, /^[ \t]*/); lead = RLENGTH
    t = substr(m, lead + 1); sub(/[` ]+$/, "", t)
    start = lead + 1
    if (lang == "c" && match(t, /^(\} )?(else )?(if|for|while) \(/)) {
        n = length(t); level = 0
        for (i = RLENGTH; i <= n; i++) {  # to the parenthesis that closes the condition
            c = substr(t, i, 1)
            if (c == "(") level++
            if (c == ")" && --level == 0) break
        }
        if (i >= n) return
        tail = substr(t, i + 1)
        if (!match(tail, /^ +/)) return
        start = lead + i + RLENGTH + 1; t = substr(tail, RLENGTH + 1)
    } else if (lang == "c" && match(t, /^(\} )?else /)) {
        start = lead + RLENGTH + 1; t = substr(t, RLENGTH + 1)
    }
    kind = statement_kind(t)
    if (kind == "") return
    blank = (lang == "c") ? ";" : "pass"
    emit(kind, replaced(start, length(t), blank))
}

# One string dropped from a one-line list of two or more strings (a Python tuple left with
# one keeps its comma).
function lists(m,    rest, base, opening, at, len, k, count, item_from, item_to, list, kept) {
    rest = m; base = 0
    opening = (lang == "c") ? "[{]" : "[[{(]"
    while (match(rest, opening "`+(, `+)+,? ?[]})]")) {
        at = base + RSTART; len = RLENGTH
        base += RSTART + RLENGTH - 1; rest = substr(m, base + 1)
        count = 0
        for (k = at + 1; k < at + len - 1; k++)  # the items: runs of backquotes
            if (substr(m, k, 1) == "`" && substr(m, k - 1, 1) != "`") item_from[++count] = k
            else if (substr(m, k, 1) != "`" && substr(m, k - 1, 1) == "`") item_to[count] = k - 1
        if (!(count in item_to)) item_to[count] = at + len - 2
        for (k = 1; k <= count; k++) {
            list = ""
            for (kept = 1; kept <= count; kept++)
                if (kept != k)
                    list = list (list == "" ? "" : ", ") \
                        substr($0, item_from[kept], item_to[kept] - item_from[kept] + 1)
            if (lang == "py" && substr(m, at, 1) == "(" && count == 2) list = list ","
            emit("drop " substr($0, item_from[k], item_to[k] - item_from[k] + 1),
                 replaced(at, len, substr($0, at, 1) list substr($0, at + len - 1, 1)))
        }
        split("", item_from); split("", item_to)
    }
}

# Whether the next line may start a statement, from how this one ends.
function ends_statement(m,    t) {
    t = m; sub(/[` \t]+$/, "", t)
    if (lang == "py") {
        depth += balance(m)
        return depth <= 0 && t !~ /\\$/
    }
    return t == "" && prev_ok || t ~ /[;{}):]$/ || t ~ /(^|[^A-Za-z0-9_])(else|do)$/
}

function swap(a, b) { from[++nswap] = a; to[nswap] = b }
BEGIN {
    swap(" <= ", " < "); swap(" >= ", " > "); swap(" == ", " != "); swap(" != ", " == ")
    swap(" < ", " <= "); swap(" > ", " >= ")
    and_op = (lang == "c") ? " && " : " and "; or_op = (lang == "c") ? " || " : " or "
    swap(and_op, or_op); swap(or_op, and_op)
    nconn = 2; conns[1] = and_op; conns[2] = or_op
    neutral_of[and_op] = (lang == "c") ? "true" : "True"  # what a dropped comparison becomes
    neutral_of[or_op] = (lang == "c") ? "false" : "False"
    starts_statement = 1; prev_ok = 1; depth = 0
}
{
    sub(/\r$/, "")
    if (lang == "c" && $0 ~ /^[ \t]*#/) next  # preprocessor: no code, no change of state
    if (lang == "c" && in_block) {  # inside a /* comment: skipped up to its end
        if (index($0, "*/")) in_block = 0
        next
    }
    if (lang == "py") {  # inside a docstring: skipped up to its end
        doc = gsub(/"""|'''/, "&")
        if (in_doc || doc > 0) {
            if (doc % 2 == 1) in_doc = !in_doc
            next
        }
    }
    m = mask($0)
    if (!skipped($0, m)) {
        operators(m); conditions(m); constants(m); statements(m); lists(m); wrappers(m)
    }
    prev_ok = ends_statement(m)
    starts_statement = prev_ok
}
AWK

lang_of() {  # the generator's language of a file, empty when it has none
  case $1 in
    *.c | *.cc | *.cpp | *.cxx | *.h | *.hh | *.hpp) echo c ;;
    *.py) echo py ;;
  esac
}

mutants_of() {  # FILE LO HI: the records of all its mutants, in line order
  awk -v lang="$(lang_of "$1")" -v sep="$sep" -v lo="$2" -v hi="$3" "$generator" "$1"
}

# At most N records of standard input, chosen by seed; the same on every awk, as the
# random numbers are the minimal standard generator's (exact in doubles), not awk's rand.
sample() {  # N SEED
  awk -v n="$1" -v seed="$2" '
    { rec[NR] = $0 }
    END {
      x = (seed % 2147483646) + 1
      for (i = 1; i <= NR; i++) { x = (x * 16807) % 2147483647; key[i] = x; pick[i] = i }
      for (i = 2; i <= NR; i++)  # insertion sort by key: a few hundred records at most
        for (j = i; j > 1 && key[pick[j - 1]] > key[pick[j]]; j--) {
          t = pick[j]; pick[j] = pick[j - 1]; pick[j - 1] = t
        }
      k = (n < NR) ? n : NR
      for (i = 1; i <= k; i++) chosen[pick[i]] = 1
      for (i = 1; i <= NR; i++) if (i in chosen) print rec[i]
    }'
}

# ---------------------------------------------------------------------------------------
# Options.
build=$top/build
tests_override=""
with=""
lines=""
limit=""
seed=1
list_only=0
jobs=$(nproc 2>/dev/null || echo 4)
files=()
while [ $# -gt 0 ]; do
  case $1 in
    --build | --tests | --with | --lines | --limit | --seed | --jobs)
      [ $# -ge 2 ] || usage_error "$1 needs a value"
      case $1 in
        --build) build=$2 ;;
        --tests) tests_override=$2 ;;
        --with) with=$2 ;;
        --lines) lines=$2 ;;
        --limit) limit=$2 ;;
        --seed) seed=$2 ;;
        --jobs) jobs=$2 ;;
      esac
      shift 2
      ;;
    --list) list_only=1; shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; files+=("$@"); break ;;
    -*) usage_error "unknown option $1" ;;
    *) files+=("$1"); shift ;;
  esac
done
[ ${#files[@]} -gt 0 ] || usage_error "no FILE given"
lo=1
hi=999999999
if [ -n "$lines" ]; then
  [[ $lines =~ ^([0-9]+)-([0-9]+)$ ]] || usage_error "--lines takes A-B, not $lines"
  lo=${BASH_REMATCH[1]}
  hi=${BASH_REMATCH[2]}
  [ "$lo" -le "$hi" ] || usage_error "--lines $lines: A is after B"
fi
[ -z "$limit" ] || [[ $limit =~ ^[1-9][0-9]*$ ]] || usage_error "--limit takes a count, not $limit"
[[ $seed =~ ^[0-9]+$ ]] || usage_error "--seed takes a whole number, not $seed"
[[ $jobs =~ ^[1-9][0-9]*$ ]] || usage_error "--jobs takes a count, not $jobs"
[[ $with =~ ^[A-Za-z0-9_,.-]*$ ]] || usage_error "--with takes labels separated by commas"

# The files as paths from the top of the repository, each once.
declare -A named=()
paths=()
for f in "${files[@]}"; do
  [ -f "$f" ] || usage_error "$f: no such file"
  rel=$(realpath --relative-to="$top" "$f")
  case $rel in ../*) usage_error "$f: not in this repository ($top)" ;; esac
  [ -n "$(lang_of "$rel")" ] || usage_error "$f: not a C, C++ or Python source"
  [ -n "${named[$rel]:-}" ] && continue
  named[$rel]=1
  paths+=("$rel")
done
build=$(realpath -m "$build")
cd "$top" || exit 1

# ---------------------------------------------------------------------------------------
# The tests of a file: ctest arguments, one a line.
tests_of() {
  if [ -n "$tests_override" ]; then
    tr ' ' '\n' <<<"$tests_override" | sed '/^$/d'
    return
  fi
  local labels=""
  case $1 in
    src/main/cpp/*) labels=native ;;
    tools/replay/*) labels=replay,python ;;
    python/*) labels=python ;;
    *) return ;;  # no rule for the path: every test
  esac
  [ -z "$with" ] || labels=$labels,$with
  # One -L: several would each have to match (ctest ands them).
  printf '%s\n' -L "^(${labels//,/|})\$"
}

show_mutant() {  # NAME SOURCE LINE WHAT TEXT: file:line, what, the line before and after
  printf '%s:%s  %s\n  - %s\n  + %s\n' "$1" "$3" "$4" "$(sed -n "${3}p" "$2")" "$5"
}

if [ "$list_only" = 1 ]; then
  for p in "${paths[@]}"; do
    records=$(mutants_of "$p" "$lo" "$hi")
    [ -z "$limit" ] || records=$(sample "$limit" "$seed" <<<"$records")
    [ -n "$records" ] || continue
    mapfile -t args < <(tests_of "$p")
    printf '# %s: %d mutants; tests: ctest %s\n' "$p" "$(wc -l <<<"$records")" \
      "${args[*]:-(all)}"
    while IFS=$sep read -r line what text; do
      show_mutant "$p" "$p" "$line" "$what" "$text"
    done <<<"$records"
  done
  exit 0
fi

[ -f "$build/CTestTestfile.cmake" ] ||
  usage_error "$build: not a configured build with tests (cmake -S . -B build -DALG_BUILD_TESTS=ON)"
for tool in cmake ctest git timeout; do
  command -v "$tool" >/dev/null || { echo "mutate: $tool is missing" >&2; exit 1; }
done

# ---------------------------------------------------------------------------------------
# Restoring. Originals are copied into work/ before the first mutant; every file is written
# back from its copy after each mutant and on every way out.
work=$(mktemp -d "$build/mutate.XXXXXX") || exit 1
declare -A original=() git_clean=()
for i in "${!paths[@]}"; do
  p=${paths[$i]}
  original[$p]=$work/original.$i
  cp "$p" "${original[$p]}" || exit 1
  git_clean[$p]=0
  if git ls-files --error-unmatch -- "$p" >/dev/null 2>&1 && git diff --quiet -- "$p"; then
    git_clean[$p]=1
  fi
done
mutated=""  # the file holding a mutant, if any
child=""    # the running build or test, if any

restore() {  # writes the mutated file back from its copy (a new mtime: the build redoes it)
  if [ -n "$mutated" ]; then
    cat "${original[$mutated]}" >"$mutated"
    mutated=""
  fi
}

verify() {  # every file equal to its original, and as git had it; 1 when one is not
  local p bad=0
  for p in "${paths[@]}"; do
    if ! cmp -s "$p" "${original[$p]}"; then
      echo "mutate: $p differs from its original, kept in ${original[$p]}" >&2
      bad=1
    elif [ "${git_clean[$p]}" = 1 ] && ! git diff --quiet -- "$p"; then
      echo "mutate: git diff shows a change in $p" >&2
      bad=1
    fi
  done
  return "$bad"
}

# Restores, checks and tidies up, once; 1 when a file is not as it was.
finished=0
finish() {
  [ "$finished" = 1 ] && return 0
  finished=1
  restore
  verify || return 1
  rm -rf "$work"
}

# shellcheck disable=SC2317  # (run by the traps)
on_signal() {  # STATUS: 128 and the signal's number
  trap '' INT TERM HUP
  [ -z "$child" ] || { kill -TERM "$child" 2>/dev/null; wait "$child" 2>/dev/null; }
  finish && echo "mutate: interrupted; the files are restored (the build holds the last" \
    "mutant until it is built again)" >&2
  exit "$1"
}

# shellcheck disable=SC2317
on_exit() { finish; }
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP
trap on_exit EXIT

# Runs a command under a time limit in the background and waits for it, so that a signal
# reaches the trap at once (bash runs traps only between foreground commands); timeout
# gives the command its own process group and ends all of it. Output goes to LOG.
run_limited() {  # SECONDS LOG COMMAND...
  local seconds=$1 log=$2 rc
  shift 2
  timeout -k 10 "$seconds" "$@" >"$log" 2>&1 &
  child=$!
  wait "$child"
  rc=$?
  child=""
  return "$rc"
}

build_all() {  # LOG: builds everything, in at most half an hour
  run_limited 1800 "$1" cmake --build "$build" -j "$jobs"
}

# ---------------------------------------------------------------------------------------
# The unmutated run: it must pass, and its time sets the limit of each mutant's run.
declare -A limit_of=()
run_tests() {  # SECONDS LOG ARGS...
  local seconds=$1 log=$2
  shift 2
  run_limited "$seconds" "$log" ctest --test-dir "$build" -j "$jobs" --no-tests=error \
    --stop-on-failure "$@"
}

baseline() {  # ARGS...: sets limit_of for this selection, exits when the tests fail
  local key="ctest $*" start elapsed
  [ -n "${limit_of[$key]:-}" ] && return
  echo "mutate: unmutated run of ${key% }" >&2
  start=$(date +%s)
  if ! run_tests 7200 "$work/baseline.log" "$@"; then
    tail -n 20 "$work/baseline.log" >&2
    echo "mutate: the tests fail without a mutant; fix them first" >&2
    exit 1
  fi
  elapsed=$(($(date +%s) - start))
  limit_of[$key]=$((elapsed * 10 > 30 ? elapsed * 10 : 30))
  echo "mutate: $((elapsed)) s; each mutant's tests stop after ${limit_of[$key]} s" >&2
}

echo "mutate: building $build" >&2
if ! build_all "$work/build.log"; then
  tail -n 20 "$work/build.log" >&2
  echo "mutate: the unmutated build fails; fix it first" >&2
  exit 1
fi

# ---------------------------------------------------------------------------------------
# One mutant: written, built (or, for Python, parsed), tested, restored. Sets `outcome`:
# "tests NAMES", compiler, timeout, survived, or unbuilt (the build compiled nothing: the
# file is not part of this build). Runs in this shell, not in $(...), so that the traps
# know which file holds a mutant.
outcome=""
try_mutant() {  # FILE LINE TEXT ARGS...
  local file=$1 line=$2 text=$3 rc
  shift 3
  mutated=$file
  MUTANT=$text awk -v n="$line" 'NR == n { print ENVIRON["MUTANT"]; next } { print }' \
    "${original[$file]}" >"$file"
  if [ "$(lang_of "$file")" = py ]; then
    python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read())' "$file" \
      >"$work/build.log" 2>&1
    rc=$?
  else
    build_all "$work/build.log"
    rc=$?
    if [ "$rc" = 0 ] && ! grep -q 'Building' "$work/build.log"; then
      restore
      outcome=unbuilt
      return
    fi
  fi
  if [ "$rc" != 0 ]; then
    outcome=compiler
  else
    run_tests "${limit_of[ctest $*]}" "$work/test.log" "$@"
    rc=$?
    if [ "$rc" = 124 ] || [ "$rc" = 137 ] || grep -q '\*\*\*Timeout' "$work/test.log"; then
      outcome=timeout
    elif [ "$rc" != 0 ]; then
      outcome="tests $(failed_tests "$work/test.log")"
    else
      outcome=survived
    fi
  fi
  restore
}

failed_tests() {  # LOG: the names in ctest's "The following tests FAILED" list
  sed -n 's/^[[:space:]]*[0-9][0-9]* - \([^ ]*\) (.*/\1/p' "$1" | paste -sd, -
}

declare -A count=([mutants]=0 [tests]=0 [compiler]=0 [timeout]=0 [survived]=0)
survivors=()
unbuilt=()
for p in "${paths[@]}"; do
  records=$(mutants_of "$p" "$lo" "$hi")
  all=$(grep -c . <<<"$records")
  [ -z "$limit" ] || records=$(sample "$limit" "$seed" <<<"$records")
  if [ -z "$records" ]; then
    echo "mutate: $p: no mutants" >&2
    continue
  fi
  mapfile -t args < <(tests_of "$p")
  total=$(wc -l <<<"$records")
  echo "mutate: $p: $total of its $all mutants; tests: ctest ${args[*]:-(all)}" >&2
  baseline "${args[@]}"
  k=0
  # (fd 3: the commands in the loop must not read the records)
  while IFS=$sep read -r -u 3 line what text; do
    k=$((k + 1))
    try_mutant "$p" "$line" "$text" "${args[@]}"
    printf '[%d/%d] %s:%s %s: %s\n' "$k" "$total" "$p" "$line" "$what" "$outcome" >&2
    if [ "$outcome" = unbuilt ]; then
      unbuilt+=("$p")
      break
    fi
    count[mutants]=$((count[mutants] + 1))
    case $outcome in
      tests*) count[tests]=$((count[tests] + 1)) ;;
      compiler | timeout) count[$outcome]=$((count[$outcome] + 1)) ;;
      survived)
        count[survived]=$((count[survived] + 1))
        survivors+=("$(show_mutant "$p" "${original[$p]}" "$line" "$what" "$text")")
        ;;
    esac
  done 3< <(printf '%s\n' "$records")
done

echo "mutate: rebuilding the unmutated sources" >&2
build_all "$work/build.log" || echo "mutate: the final build failed; see cmake --build" >&2

printf '\n%-22s %6s\n' "mutants" "${count[mutants]}"
printf '%-22s %6s\n' "killed by tests" "${count[tests]}" "killed by the compiler" \
  "${count[compiler]}" "timed out" "${count[timeout]}" "survived" "${count[survived]}"
if [ ${#unbuilt[@]} -gt 0 ]; then
  printf '\nNot compiled in %s, so not tried: %s\n' "$build" "${unbuilt[*]}"
fi
if [ ${#survivors[@]} -gt 0 ]; then
  printf '\nSurvivors (a missing test, or a change that cannot alter behaviour):\n'
  printf '%s\n' "${survivors[@]}"
fi
finish || exit 1
exit 0
