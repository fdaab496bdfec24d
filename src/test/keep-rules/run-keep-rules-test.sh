#!/usr/bin/env bash
# Shrinks, optimises and obfuscates KeepRulesApp with the library's jar, as an app's release
# build does, and runs the result against the real library:
#   - with the keep rules shipped in the jar (META-INF/proguard/alglibrary.pro, extracted and
#     passed with -include: standalone ProGuard reads no rules from its input jars) the output
#     equals the unshrunk application's;
#   - with no rules, and with each rule left out in turn, the run fails (a native method or a
#     class or field the library looks up by name was renamed or removed).
# ProGuard 6 cannot read the JDK's modules as library jars: it runs without them, warnings off.
set -euo pipefail
proguard=$1 java=$2 jar=$3 lib_jar=$4 app_jar=$5 libdir=$6 work=$7
read -r -a jvm_flags <<<"${ALG_JVM_FLAGS:-}"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail() { echo "keep rules: $*" >&2; exit 1; }

"$jar" xf "$lib_jar" META-INF/proguard/alglibrary.pro || fail "no META-INF/proguard/alglibrary.pro in $lib_jar"
rules=META-INF/proguard/alglibrary.pro
run() { "$java" -Xcheck:jni "${jvm_flags[@]}" -Djava.library.path="$libdir" -cp "$1" KeepRulesApp; }
run "$lib_jar:$app_jar" >plain.txt 2>plain.err || { cat plain.err >&2; fail "the unshrunk application failed"; }

shrink() {  # shrink RULES_FILE_OR_EMPTY OUT_JAR
  # ProGuard skips its work when the output is newer than the inputs: always a new output.
  rm -f "$2"
  "$proguard" -injars "$app_jar" -injars "$lib_jar(!META-INF/**)" -outjars "$2" \
    -keep 'public class KeepRulesApp { public static void main(java.lang.String[]); }' \
    -optimizationpasses 3 -dontwarn -ignorewarnings ${1:+-include "$1"} >"$2.log" 2>&1 ||
    { cat "$2.log" >&2; fail "proguard failed"; }
}

shrink "$rules" with-rules.jar
run with-rules.jar >with-rules.txt 2>with-rules.err ||
  { cat with-rules.err >&2; fail "the application shrunk with the rules failed"; }
diff -u plain.txt with-rules.txt || fail "the application shrunk with the rules prints otherwise"
echo "keep rules: shrunk with the rules, $(wc -l <plain.txt) lines as unshrunk"

# Each rule is one -keep line or a -keep block up to its closing brace.
mapfile -t starts < <(grep -n '^-keep' "$rules" | cut -d: -f1)
variants=(none)
for s in "${starts[@]}"; do variants+=("$s"); done
for v in "${variants[@]}"; do
  if [ "$v" = none ]; then
    shrink "" without.jar
    what="without the rules"
  else
    awk -v s="$v" 'NR == s { skip = 1 } !skip { print } skip && /}/ { skip = 0 }' "$rules" >partial.pro
    shrink partial.pro without.jar
    what="without '$(sed -n "${v}p" "$rules")'"
  fi
  if run without.jar >without.txt 2>without.err && cmp -s plain.txt without.txt; then
    fail "the application shrunk $what runs as unshrunk: the test cannot see a missing rule"
  fi
  why=$(grep -m1 -oE '(java\.lang\.)?[A-Za-z]+(Error|Exception)' without.err || echo "other output")
  echo "keep rules: shrunk $what: fails ($why)"
done
