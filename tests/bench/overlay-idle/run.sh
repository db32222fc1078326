#!/usr/bin/env bash
# Idle CPU of the overlay with a skin shown and the pointer still, against a bare 16 ms loop, under
# Wine with Xvfb. Each round runs (a) overlay-idle-bare-loop.exe and (b) tamberlo-cursor.exe fed a
# skin by the stand-in main program, for SECONDS each, and reads the CPU seconds (utime + stime
# from /proc/PID/stat) of that Wine process, of wineserver and of Xvfb over the same span. Prints
# every round, the medians and the ratio overlay / bare loop.
#
# Usage: run.sh BUILD_DIR [SECONDS] [ROUNDS]   (BUILD_DIR: the windows build folder, e.g.
# build/windows, after `cmake --build --preset windows --target overlay_idle_bench`)
# OVERLAY_IDLE_PROGRAMS=DIR measures the tamberlo-cursor.exe in DIR instead (a copy of the
# programs folder kept from an earlier build, to compare two builds in one session).
set -euo pipefail
build=$(realpath "${1:?usage: run.sh BUILD_DIR [SECONDS] [ROUNDS]}")
seconds=${2:-20}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/scripts/lib/wine-env.sh"
tamberlo_ensure_display
tamberlo_ensure_prefix

bench="$build/tests/bench/overlay-idle"
bare_exe="$bench/overlay-idle-bare-loop.exe"
programs=$(realpath "${OVERLAY_IDLE_PROGRAMS:-$bench/programs}")
driver_exe="$programs/tamberlo-desktop.exe"
skin="Z:$(realpath "$root/tests/overlay_draw/testdata/quad.png" | tr / '\\')"
for f in "$bare_exe" "$driver_exe" "$programs/tamberlo-cursor.exe"; do
    [ -f "$f" ] || { echo "missing $f: build the overlay_idle_bench target first" >&2; exit 1; }
done
hz=$(getconf CLK_TCK)
# The wineserver of this prefix, not another checkout's.
server=""
for p in $(pgrep -x wineserver64; pgrep -x wineserver); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server=$p
done
[ -n "$server" ] || { echo "no wineserver for $WINEPREFIX" >&2; exit 1; }
xvfb=$(cat "$TAMBERLO_WINE_DIR/xvfb.pid" 2>/dev/null || echo "")

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The Linux process whose command line holds this exact Windows or Unix path (other checkouts run
# programs of the same names at the same time).
find_pid() {
    local pattern=$1 p
    for _ in $(seq 1 300); do
        for p in $(pgrep -f "$pattern" || true); do
            [ "$p" != "$$" ] && { echo "$p"; return 0; }
        done
        sleep 0.1
    done
    return 1
}
# CPU seconds of PID, wineserver and Xvfb over $seconds; prints "process server xvfb".
measure() {
    local pid=$1 p0 s0 x0 p1 s1 x1
    p0=$(ticks "$pid"); s0=$(ticks "$server"); x0=$([ -n "$xvfb" ] && ticks "$xvfb" || echo 0)
    sleep "$seconds"
    p1=$(ticks "$pid"); s1=$(ticks "$server"); x1=$([ -n "$xvfb" ] && ticks "$xvfb" || echo 0)
    # A process that ended during the span reads as 0: that round's figure means nothing.
    if [ "$p1" -lt "$p0" ] || [ "$s1" -lt "$s0" ]; then echo "gone gone gone"; return; fi
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v x=$((x1 - x0)) -v hz="$hz" \
        'BEGIN { printf "%.2f %.2f %.2f\n", p / hz, s / hz, x / hz }'
}
regex_of() { printf '%s' "$1" | sed 's/[][\.*^$/\\]/./g'; }

run_bare() {
    wine "$bare_exe" >/dev/null 2>&1 &
    local launcher=$! pid
    pid=$(find_pid "$(regex_of "$bare_exe")") || { echo "the bare loop did not start" >&2; exit 1; }
    sleep 2
    local figures
    figures=$(measure "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    echo "$figures"
}

run_overlay() {
    local out
    out=$(mktemp)
    wine "$driver_exe" "$skin" $((seconds + 2)) >"$out" 2>&1 &
    local launcher=$! pid
    for _ in $(seq 1 300); do grep -q '^ready\|^FAIL' "$out" && break; sleep 0.1; done
    grep -q '^ready' "$out" || { cat "$out" >&2; kill "$launcher" 2>/dev/null; exit 1; }
    pid=$(find_pid "$(regex_of "$programs/tamberlo-cursor.exe")") || { echo "no overlay process" >&2; exit 1; }
    local figures
    figures=$(measure "$pid")
    wait "$launcher" || { cat "$out" >&2; echo "the driver failed" >&2; exit 1; }
    grep -q '^still shown' "$out" || { cat "$out" >&2; exit 1; }
    rm -f "$out"
    echo "$figures"
}

echo "uptime: $(uptime)"
echo "each run: ${seconds} s; CPU seconds of the program / wineserver / Xvfb"
bare_all=() overlay_all=() bare_srv=() overlay_srv=()
for round in $(seq 1 "$rounds"); do
    read -r bp bs bx < <(run_bare)
    read -r op os ox < <(run_overlay)
    if [ "$bp" = gone ] || [ "$op" = gone ]; then echo "round $round: a process ended during the span; not counted"; continue; fi
    echo "round $round: bare loop $bp / $bs / $bx   overlay $op / $os / $ox"
    bare_all+=("$bp") overlay_all+=("$op") bare_srv+=("$(awk -v a="$bp" -v b="$bs" 'BEGIN{print a+b}')")
    overlay_srv+=("$(awk -v a="$op" -v b="$os" 'BEGIN{print a+b}')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
mb=$(median "${bare_all[@]}") mo=$(median "${overlay_all[@]}")
mbs=$(median "${bare_srv[@]}") mos=$(median "${overlay_srv[@]}")
awk -v b="$mb" -v o="$mo" -v bs="$mbs" -v os="$mos" -v t="$seconds" 'BEGIN {
    printf "median CPU over %d s: bare loop %.2f s, overlay %.2f s, ratio %.2f\n", t, b, o, (b > 0 ? o / b : 0)
    printf "with wineserver: bare loop %.2f s, overlay %.2f s, ratio %.2f\n", bs, os, (bs > 0 ? os / bs : 0)
}'
echo "uptime: $(uptime)"
