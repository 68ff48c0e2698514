#!/bin/sh
# Checks the jar's companions as an IDE reads them beside the jar:
#  - the sources jar holds src/ as it is, every file under its package's path, and nothing
#    else but its manifest;
#  - the javadoc jar holds the pages' entry, index.html, and the page of every public
#    class of src/, and no page of a package-private one (they are not the API).
#
# Usage: check-doc-jars.sh JAR JAVADOC_JAR SOURCES_JAR SRC_DIR
#   JAR      the JDK's jar tool
#   SRC_DIR  the binding's sources, java/src
set -u

fail() {
  echo "check-doc-jars: $*" >&2
  exit 1
}

[ $# -eq 4 ] || { echo "usage: $0 JAR JAVADOC_JAR SOURCES_JAR SRC_DIR" >&2; exit 2; }
jartool=$1 javadoc=$2 sources=$3 src=$4
for f in "$javadoc" "$sources"; do
  [ -f "$f" ] || fail "no $f: is the binding built?"
done
# The sources jar is read from inside the folder it is unpacked in.
sources=$(cd "$(dirname "$sources")" && pwd)/$(basename "$sources")

work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

mkdir "$work/sources"
(cd "$work/sources" && "$jartool" xf "$sources") || fail "cannot read $sources"
rm -rf "$work/sources/META-INF"
diff -r "$src" "$work/sources" || fail "the sources jar does not hold $src as it is"
echo "check-doc-jars: $(basename "$sources") holds $src"

"$jartool" tf "$javadoc" >"$work/pages" || fail "cannot read $javadoc"
grep -qx index.html "$work/pages" || fail "the javadoc jar has no index.html"
public=""
for file in $(cd "$src" && find . -name '*.java' | sed 's|^\./||'); do
  page=${file%.java}.html
  if grep -q '^public ' "$src/$file"; then
    grep -qxF "$page" "$work/pages" || fail "the javadoc jar has no $page"
    public="$public $(basename "$file" .java)"
  elif grep -qxF "$page" "$work/pages"; then
    fail "the javadoc jar documents the package-private $file"
  fi
done
[ -n "$public" ] || fail "no public class in $src"
echo "check-doc-jars: $(basename "$javadoc") documents$public"
