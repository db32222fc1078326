#!/usr/bin/env bash
# Idle CPU of the overlay program under Wine, measured from Linux (/proc), with the pointer still:
# the stand-in main program starts tamberlo-topcursor.exe, which connects, gets its settings and
# then sits idle. Prints the share of one core used by the overlay and by wineserver over 10 s.
# Usage: idle_cpu_bench.sh BUILD_DIR   (the windows build folder, e.g. build/windows)
set -euo pipefail
build=$(realpath "${1:?usage: idle_cpu_bench.sh BUILD_DIR}")
root=$(dirname "$0")/../..
source "$root/scripts/lib/wine-env.sh"
tamberlo_ensure_display
tamberlo_ensure_prefix

wine "$build/tests/overlay/top/tamberlo-desktop.exe" >/dev/null 2>&1 &
desktop=$!
trap 'kill $desktop 2>/dev/null || true' EXIT
overlay=""
for _ in $(seq 1 300); do
    overlay=$(pgrep -f 'tamberlo-topcursor\.exe' | head -1 || true)
    [ -n "$overlay" ] && break
    sleep 0.1
done
[ -n "$overlay" ] || { echo "the overlay did not start"; exit 1; }
server=$( (pgrep -o -x wineserver64 || pgrep -o -x wineserver) | head -1)
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
o0=$(ticks "$overlay"); s0=$(ticks "$server"); t0=$(date +%s.%N)
sleep 10
o1=$(ticks "$overlay"); s1=$(ticks "$server"); t1=$(date +%s.%N)
awk -v o=$((o1 - o0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" 'BEGIN {
    wall = t1 - t0
    printf "overlay idle CPU over %.1f s: %.2f %% of one core (wineserver: %.2f %%)\n", wall, 100 * o / hz / wall, 100 * s / hz / wall
}'
kill $desktop
for _ in $(seq 1 100); do
    kill -0 "$overlay" 2>/dev/null || { echo "overlay ended after the main program was killed"; exit 0; }
    sleep 0.1
done
echo "overlay still running 10 s after the main program was killed"
exit 1
