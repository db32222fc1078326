#!/usr/bin/env bash
# Pointer -> overlay under Wine with Xvfb: the stand-in main program starts tamberlo-cursor.exe
# with a small skin, moves the pointer (as a mouse does, through XTest motion on the X display made
# by xtest_mover.py, and with SetCursorPos, each while moving and after a rest) and times each move until the overlay window stands at the
# new place, beside the period of a 1 ms one-shot timer measured in the same run. Then the same
# for the reference follower (reference_follower_main.cpp: a hook, a 1 ms timer, GetCursorPos and
# SetWindowPos, nothing else), which tells the platform's share from the overlay's. Prints one
# figure line per series, in milliseconds and in timer periods, with the machine's load before
# and after.
#
# Usage: run.sh BUILD_DIR [MOVES]   (BUILD_DIR: the windows build folder, e.g. build/windows,
# after `cmake --build --preset windows --target pointer_latency_bench`)
# POINTER_LATENCY_PROGRAMS=DIR measures the tamberlo-cursor.exe in DIR instead (a copy of the
# programs folder kept from an earlier build, to compare two builds in one session).
set -euo pipefail
build=$(realpath "${1:?usage: run.sh BUILD_DIR [MOVES]}")
moves=${2:-200}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/scripts/lib/wine-env.sh"
tamberlo_ensure_display
tamberlo_ensure_prefix

programs=$(realpath "${POINTER_LATENCY_PROGRAMS:-$build/tests/bench/pointer-latency/programs}")
reference=$(realpath "$build/tests/bench/pointer-latency/reference")
for f in "$programs/tamberlo-desktop.exe" "$programs/tamberlo-cursor.exe" "$reference/tamberlo-cursor.exe"; do
    [ -f "$f" ] || { echo "missing $f: build the pointer_latency_bench target first" >&2; exit 1; }
done
skin="Z:$(realpath "$root/tests/overlay_draw/testdata/quad.png" | tr / '\\')"

# The mouse: XTest motion on this display, asked for over a loopback socket.
mover_out=$(mktemp)
python3 "$here/xtest_mover.py" >"$mover_out" 2>&1 &
mover=$!
trap 'kill "$mover" 2>/dev/null || true; rm -f "$mover_out"' EXIT
for _ in $(seq 1 100); do grep -q '^port \|^FAIL' "$mover_out" && break; sleep 0.1; done
port=$(awk '/^port / {print $2}' "$mover_out")
[ -n "$port" ] || { cat "$mover_out" >&2; echo "the X pointer mover did not start" >&2; exit 1; }

echo "uptime: $(uptime)"
# Into a file, not a pipe: a Wine server started by this run would hold a pipe open past the end.
out=$(mktemp)
trap 'kill "$mover" 2>/dev/null || true; rm -f "$mover_out" "$out"' EXIT
status=0
for who in overlay reference; do
    folder=$programs
    [ "$who" = reference ] && folder=$reference
    echo "== $who ($folder/tamberlo-cursor.exe)"
    wine "$folder/tamberlo-desktop.exe" "$skin" "$moves" "$port" >"$out" 2>&1 </dev/null || status=$?
    tr -d '\r' <"$out" | grep -v '^\[INFO\]' || true
done
echo "uptime: $(uptime)"
exit "$status"
