#!/usr/bin/env bash
# Start-up of tamberlo-desktop.exe under Wine with Xvfb, against a bare window program in the same
# run. Each round starts (a) startup-bare-window.exe and takes the time from the launch to its
# "ready" line (its first message in its message loop), then (b) tamberlo-desktop.exe with
# TAMBERLO_QUIT_AFTER_SETUP=1 and takes the time from the launch to its "启动成功" line; the
# program's own "startup.steps" line says what each step took. Both run warm, in the same
# wineserver session, one after the other. Prints every round, then the median and maximum of
# each figure, the ratio of the medians and the median of each round's own ratio.
#
# Usage: run.sh [ROUNDS]   after `cmake --build --preset windows --target startup_bench`
#   STARTUP_PROGRAMS=DIR[:DIR...]  times the tamberlo-desktop.exe in each DIR (e.g. build/release/bin,
#                           or a copy of a bin folder kept from an earlier build, to compare two
#                           builds in one run); default build/windows/bin
#   STARTUP_BARE=EXE        the bare program; default build/windows/tests/bench/startup/startup-bare-window.exe
#   STARTUP_DEVHOST=PORT    the development host's port for the program (default 0: any free port);
#                           "off" leaves TAMBERLO_DEVHOST unset (the WebView2 backend)
set -euo pipefail
rounds=${1:-10}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/scripts/lib/wine-env.sh"
tamberlo_ensure_display
tamberlo_ensure_prefix

# One folder or several, separated by ":"; each round starts every one of them, in turn.
IFS=: read -r -a program_dirs <<<"${STARTUP_PROGRAMS:-$root/build/windows/bin}"
for i in "${!program_dirs[@]}"; do program_dirs[$i]=$(realpath "${program_dirs[$i]}"); done
bare_exe=$(realpath "${STARTUP_BARE:-$root/build/windows/tests/bench/startup/startup-bare-window.exe}")
for dir in "${program_dirs[@]}"; do
    for f in "$dir/tamberlo-desktop.exe" "$dir/tamberlo-topcursor.exe" "$dir/tamberlo-cursor.exe" "$bare_exe"; do
        [ -f "$f" ] || { echo "missing $f: build the startup_bench target first" >&2; exit 1; }
    done
done
devhost=${STARTUP_DEVHOST:-0}

# Not a first start, the tutorial dismissed and hotkey conflicts ignored, as the end-to-end specs
# start it: no window of ours opens by itself. What was there is put back at the end.
user=$(id -un)
app_data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/com.dervaniapp.desktop"
mkdir -p "$app_data"
config="$app_data/config.json"
saved=""
if [ -f "$config" ]; then saved=$(mktemp); cp "$config" "$saved"; fi
restore() { if [ -n "$saved" ]; then cp "$saved" "$config"; rm -f "$saved"; else rm -f "$config"; fi; }
trap restore EXIT
printf '%s' '{"is_first_start":true,"onboarding.dismissed.v1":true,"hotkey_conflict":"{\"ignore\":true}"}' >"$config"

# Milliseconds from the launch of `wine EXE` to the first line of its output matching PATTERN;
# every line goes to OUT. Prints "ms" or "none" when the program ended without the line. The
# output is read until the program ends, not until end of file: Wine's desktop process, started by
# the first window of a session, keeps the pipe open.
time_to_line() {
    local out=$1 pattern=$2 exe=$3 fifo start line part="" at=none pid fd
    shift 3
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    start=$EPOCHREALTIME
    env "$@" wine "$exe" >"$fifo" 2>&1 &
    pid=$!
    exec {fd}<"$fifo"
    rm -f "$fifo"
    while :; do
        if IFS= read -r -t 1 -u "$fd" line; then
            line=$part$line part=""
            printf '%s\n' "$line" >>"$out"
            if [ "$at" = none ] && [[ $line == *"$pattern"* ]]; then
                at=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
            fi
        elif [ $? -gt 128 ]; then
            part=$part$line  # timed out within a line
            kill -0 "$pid" 2>/dev/null || break
            # A program that hangs is ended after three minutes; its round is not counted.
            if awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { exit !(b - a > 180) }'; then kill "$pid" 2>/dev/null; fi
        else
            break  # end of file
        fi
    done
    exec {fd}<&-
    wait "$pid" 2>/dev/null || true
    echo "$at"
}

# The overlay program ends by itself once the pipe breaks; the next start waits for that, so two
# overlays never overlap. Only the programs of DIR, by their full path.
wait_overlay_gone() {
    local pattern
    pattern=$(printf '%s' "$1" | sed 's/[][\.*^$/\\]/./g')
    for _ in $(seq 1 200); do
        pgrep -f "$pattern/tamberlo-(top)?cursor\.exe" >/dev/null || return 0
        sleep 0.1
    done
    echo "an overlay program of $1 is still running" >&2
}

launch_env=(TAMBERLO_QUIT_AFTER_SETUP=1)
[ "$devhost" != off ] && launch_env+=("TAMBERLO_DEVHOST=$devhost")

log=$(mktemp -d)
# Wine's desktop process ends a moment after the session's last window program; on Windows the
# desktop is always there. A bare window program held open for the whole run keeps it up, so
# neither program pays for starting it.
wine "$bare_exe" hold >"$log/holder" 2>&1 &
holder=$!
restore_and_stop() { kill "$holder" 2>/dev/null || true; restore; }
trap restore_and_stop EXIT
for _ in $(seq 1 600); do grep -q ready "$log/holder" && break; sleep 0.1; done
echo "uptime: $(uptime)"
for p in "${!program_dirs[@]}"; do echo "desktop[$p]: ${program_dirs[$p]}"; done
# Median and maximum, both in STATS_FORMAT (default %.1f).
stats() { printf '%s\n' "$@" | sort -g | awk -v f="${STATS_FORMAT:-%.1f}" '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf f " " f "\n", m, v[NR]}'; }
# One start of each first, not counted: the first start loads what later ones find cached.
time_to_line "$log/warm-bare" ready "$bare_exe" WINEDEBUG=-all >/dev/null
for p in "${!program_dirs[@]}"; do
    time_to_line "$log/warm-desktop-$p" "启动成功" "${program_dirs[$p]}/tamberlo-desktop.exe" "${launch_env[@]}" >/dev/null
    wait_overlay_gone "${program_dirs[$p]}"
done
bare_all=() bare_main=()
declare -A desktop_all steps_all ratio_all
for round in $(seq 1 "$rounds"); do
    b=$(time_to_line "$log/bare-$round" ready "$bare_exe" WINEDEBUG=-all)
    [ "$b" = none ] && { echo "round $round: the bare program ended without its line; not counted"; continue; }
    bare_all+=("$b")
    main_ms=$(grep -o 'process_start_ms=[0-9.]*' "$log/bare-$round" | head -1 | cut -d= -f2 || true)
    [ -n "$main_ms" ] && bare_main+=("$main_ms")
    # Each round begins with another folder: a start right after the bare program's finds Wine
    # less busy than one right after another start of the main program.
    n=${#program_dirs[@]}
    for k in $(seq 0 $((n - 1))); do
        p=$(((round + k) % n))
        d=$(time_to_line "$log/desktop-$p-$round" "启动成功" "${program_dirs[$p]}/tamberlo-desktop.exe" "${launch_env[@]}")
        wait_overlay_gone "${program_dirs[$p]}"
        steps=$(grep -o 'startup\.steps .*' "$log/desktop-$p-$round" | head -1 || true)
        steps=${steps#startup.steps }
        [ "$d" = none ] && { echo "round $round: ${program_dirs[$p]} ended without its line (see $log)"; d=""; }
        echo "round $round: bare ${b} ms, desktop[$p] ${d:-none} ms   $steps"
        [ -n "$d" ] && desktop_all[$p]+="$d " steps_all[$p]+="$steps|" \
            ratio_all[$p]+="$(awk -v b="$b" -v d="$d" 'BEGIN { printf "%.3f", (b > 0 ? d / b : 0) }') "
    done
done
[ "${#bare_all[@]}" -gt 0 ] || { echo "no round counted (see $log)"; exit 1; }

read -r bm bx < <(stats "${bare_all[@]}")
echo "bare window to its message loop, ms (median / max over ${#bare_all[@]} rounds): $bm / $bx"
if [ "${#bare_main[@]}" -gt 0 ]; then
    read -r pm px < <(stats "${bare_main[@]}")
    echo "  of it the process reaching main (process_start), ms (median / max): $pm / $px"
fi
for p in "${!program_dirs[@]}"; do
    read -r -a ds <<<"${desktop_all[$p]:-}"
    [ "${#ds[@]}" -gt 0 ] || { echo "desktop[$p] ${program_dirs[$p]}: no start counted"; continue; }
    read -r dm dx < <(stats "${ds[@]}")
    echo "desktop[$p] ${program_dirs[$p]} to 启动成功, ms (median / max over ${#ds[@]}): $dm / $dx"
    awk -v b="$bm" -v d="$dm" 'BEGIN { printf "  ratio to the bare window (medians): %.2f\n", (b > 0 ? d / b : 0) }'
    # Each round's own ratio first: the load of a shared machine drifts less within a round.
    read -r -a rs <<<"${ratio_all[$p]}"
    read -r rm rx < <(STATS_FORMAT=%.2f stats "${rs[@]}")
    echo "  ratio to the bare window of the same round (median / max): $rm / $rx"
    IFS='|' read -r -a rows <<<"${steps_all[$p]}"
    echo "  steps, ms (median / max):"
    for name in $(printf '%s\n' "${rows[0]}" | tr ' ' '\n' | sed -n 's/_ms=.*//p'); do
        values=()
        for row in "${rows[@]}"; do values+=("$(printf '%s\n' "$row" | tr ' ' '\n' | sed -n "s/^${name}_ms=//p")"); done
        read -r m x < <(stats "${values[@]}")
        printf '    %-16s %8s / %s\n' "$name" "$m" "$x"
    done
done
echo "uptime: $(uptime)"
rm -rf "$log"
