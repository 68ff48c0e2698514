#!/bin/sh
# Writes media3-signatures.txt: the public signatures of the Media3 classes that the
# stand-ins of java/tests/kotlin/fake-android/ copy, read from a clone of the public
# androidx/media repository at a release tag (ListSignatures.java parses the files; it
# needs a JDK 11 or later). StandInsCheck.kt compares the stand-ins with the list.
#
# Usage: list-signatures.sh MEDIA_CLONE TAG > java/tests/media3/media3-signatures.txt
set -eu
[ $# -eq 2 ] || { echo "usage: $0 MEDIA_CLONE TAG" >&2; exit 2; }
clone=$1 tag=$2
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for path in \
  libraries/common/src/main/java/androidx/media3/common/Player.java \
  libraries/common/src/main/java/androidx/media3/common/MediaItem.java \
  libraries/exoplayer/src/main/java/androidx/media3/exoplayer/ExoPlayer.java; do
  git -C "$clone" show "$tag:$path" >"$dir/$(basename "$path")"
done
echo "# The public signatures of Media3's Player, MediaItem and ExoPlayer at the tag $tag of"
echo "# the androidx/media repository, one a line, written by list-signatures.sh."
java "$here/ListSignatures.java" "$dir"/*.java
