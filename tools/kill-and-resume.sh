#!/usr/bin/env bash
# The store demo: runs pbk-queue with a session store on RUN_SCRIPT, fed
# through a pipe that stays open; once pbk-queue has answered the script's
# last line (a comment, which --echo repeats), kills it with SIGKILL as it
# waits for the next line; then runs it again on the same store with
# RESUME_SCRIPT. Prints a transcript: the same on every run.
#
# Usage: tools/kill-and-resume.sh PBK_QUEUE LIBRARY RUN_SCRIPT RESUME_SCRIPT
#   RESUME_SCRIPT is in RUN_SCRIPT's folder, from which file names in the
#   scripts and LIBRARY are taken; the store is made in a new temporary
#   folder and removed with it.
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: $0 PBK_QUEUE LIBRARY RUN_SCRIPT RESUME_SCRIPT" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
library=$2
run_script=$(basename "$3")
resume_script=$(basename "$4")
cd "$(dirname "$3")"

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
store="$work/queue.store"
mkfifo "$work/commands"

echo "== pbk-queue --store queue.store --library $library --sync none --echo -"
echo "   (the commands of $run_script through a pipe that stays open)"
echo
"$program" --store "$store" --library "$library" --sync none --echo - \
  <"$work/commands" >"$work/run.out" 2>&1 &
pid=$!
exec 3>"$work/commands"
cat "$run_script" >&3

# Every answer is flushed before the next line is read, so once the last
# line is repeated, every record of the run is in the file. The wait is for
# that line or for pbk-queue's end, however long a loaded machine or a
# sanitizer makes the run take; the bound is only there to report a hang.
marker=$(tail -n 1 "$run_script")
for _ in $(seq 1 6000); do
  grep -qxF -- "$marker" "$work/run.out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -qxF -- "$marker" "$work/run.out"; then
  cat "$work/run.out"
  echo "kill-and-resume: pbk-queue did not answer the whole script" >&2
  exit 1
fi
status=0
# (Without bash's own line about the killed job, which it may print as soon as it
# reaps the job, before the wait when the kill is quick: so both are quiet.)
{ kill -KILL "$pid"; wait "$pid"; } 2>/dev/null || status=$?
pid=""
exec 3>&-
cat "$work/run.out"
echo
echo "== killed with SIGKILL while it waited for its next line: exit status $status"
echo
echo "== pbk-queue --store queue.store --library $library --sync none --echo $resume_script"
echo
"$program" --store "$store" --library "$library" --sync none --echo "$resume_script" 2>&1
