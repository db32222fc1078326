#!/usr/bin/env bash
# Wine server CPU while each overlay tool runs, beside the reference loops in the same run:
# tamberlo_tool_cpu_bench.exe runs under this prefix's wineserver, and at each figure's
# "measuring" line and at its figure line the wineserver's CPU seconds (utime + stime from
# /proc/PID/stat) are read; each figure prints the server's CPU over its span in percent of one
# core, and each tool's ratio to its reference (at rest: the bare loop, moving: the whole-window
# loop). The server serves only this prefix, so other checkouts' programs are not in it.
#
# Usage: server_cpu.sh BUILD_DIR [SECONDS] [TOOL]   (TOOL: spotlight, magnifier, screenzoom;
# default all three)
set -euo pipefail
build=$(realpath "${1:?usage: server_cpu.sh BUILD_DIR [SECONDS] [TOOL]}")
seconds=${2:-10}
tool=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
exe="$build/tests/bench/tools/tamberlo_tool_cpu_bench.exe"
[ -f "$exe" ] || { echo "missing $exe: build tamberlo_tool_cpu_bench first" >&2; exit 1; }
source "$root/scripts/lib/wine-env.sh"
tamberlo_ensure_display
tamberlo_ensure_prefix
echo "load: $(uptime)"
hz=$(getconf CLK_TCK)

out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$exe" "$seconds" $tool </dev/null >"$out" 2>&1 &
program=$!
# The wineserver of this prefix, not another checkout's (nor one that only inherited the name of
# this prefix): the one working in this prefix's server folder. It starts with the program.
folder=server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
server=""
for _ in $(seq 300); do
    for p in $(pgrep -x wineserver64; pgrep -x wineserver); do
        case "$(readlink "/proc/$p/cwd" 2>/dev/null)" in "${TMPDIR:-/tmp}"/*/"$folder") server=$p ;; esac
    done
    [ -n "$server" ] && break
    sleep 0.1
done
[ -n "$server" ] || { echo "no wineserver for $WINEPREFIX" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$server/stat" 2>/dev/null || echo 0; }

# Follows the program's lines as they come, reading the server's CPU at each span's ends.
declare -A server_percent
order=()
start_ticks=0
start_ns=0
while IFS= read -r line; do
    line=${line%$'\r'}
    case "$line" in
        "measuring "*)
            start_ticks=$(ticks)
            start_ns=$(date +%s%N)
            ;;
        *" CPU "*" frames "*)
            name=${line%% CPU *}
            name=$(echo "$name" | sed 's/ *$//')
            now_ticks=$(ticks)
            now_ns=$(date +%s%N)
            percent=$(awk -v t=$((now_ticks - start_ticks)) -v hz="$hz" -v ns=$((now_ns - start_ns)) \
                'BEGIN { printf "%.1f", (ns > 0 ? 100 * t / hz / (ns / 1e9) : 0) }')
            server_percent[$name]=$percent
            order+=("$name")
            printf '%-28s wineserver CPU %6.1f %%   (program: %s)\n' "$name" "$percent" "${line#* CPU }"
            ;;
    esac
done < <(tail -n +1 -f --pid=$program "$out")
wait "$program" || true

echo "wineserver CPU, tool / reference:"
for name in "${order[@]}"; do
    case "$name" in
        "bare loop"* | "whole-window loop"*) continue ;;
    esac
    phase=${name##*, }
    reference="bare loop, still"
    [ "$phase" = moving ] && reference="whole-window loop, moving"
    awk -v t="${server_percent[$name]}" -v r="${server_percent[$reference]:-0}" -v n="$name" -v ref="$reference" \
        'BEGIN { if (r > 0) printf "%-28s %.2fx %s (%.1f %% against %.1f %%)\n", n, t / r, ref, t, r }'
done
