#!/usr/bin/env bash
# The skin switch under Wine with Xvfb: the stand-in main program starts tamberlo-cursor.exe with
# the first built-in skin and switches TIMED times, printing message -> drawn for each switch and
# the median and maximum; then it switches through every built-in skin. The overlay's memory (RSS
# and PSS of its process) is read with one skin shown and after all of them, next to a bare window
# program's (the idle benchmark's bare loop) in the same run. Last come the overlay's own trace
# lines of the switches: what each step inside it took. The messages go through the main
# program's own action queue and pipe server (linked into the stand-in), as a click on a skin
# sends them; the rest of the main program (its pages and commands) is not in play.
#
# Usage: run.sh BUILD_DIR [TIMED]   (BUILD_DIR: the windows build folder, e.g. build/windows, after
# `cmake --build --preset windows --target skin_switch_bench`)
# SKIN_SWITCH_PROGRAMS=DIR measures the tamberlo-cursor.exe in DIR instead (a copy of the programs
# folder kept from an earlier build, to compare two builds in one session).
set -euo pipefail
build=$(realpath "${1:?usage: run.sh BUILD_DIR [TIMED]}")
timed=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
source "$root/scripts/lib/wine-env.sh"
tamberlo_ensure_display
tamberlo_ensure_prefix

programs=$(realpath "${SKIN_SWITCH_PROGRAMS:-$build/tests/bench/skin-switch/programs}")
bare_exe="$build/tests/bench/overlay-idle/overlay-idle-bare-loop.exe"
skins="$build/bin/resources/skins"
for f in "$programs/tamberlo-desktop.exe" "$programs/tamberlo-cursor.exe" "$bare_exe" "$skins/dashubiao.png"; do
    [ -e "$f" ] || { echo "missing $f: build the skin_switch_bench target first" >&2; exit 1; }
done
winpath() { printf 'Z:%s' "$(realpath "$1" | tr / '\\')"; }

# The Linux process whose command line holds this exact path (other checkouts run programs of the
# same names at the same time): the largest one, which is the program itself rather than the
# small Wine launcher that started it.
find_pid() {
    local pattern p best="" best_rss=0 rss
    pattern=$(printf '%s' "$1" | sed 's/[][\.*^$/\\]/./g')
    for _ in $(seq 1 300); do
        for p in $(pgrep -f "$pattern" || true); do
            [ "$p" = "$$" ] && continue
            rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
            if [ "${rss:-0}" -gt "$best_rss" ]; then best=$p best_rss=$rss; fi
        done
        [ -n "$best" ] && { echo "$best"; return 0; }
        sleep 0.1
    done
    return 1
}
memory() {
    local rss pss
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status")
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0)
    awk -v r="$rss" -v p="$pss" 'BEGIN { printf "RSS %.1f MiB, PSS %.1f MiB", r / 1024, p / 1024 }'
}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

echo "uptime: $(uptime)"
wine "$bare_exe" >/dev/null 2>&1 &
launcher=$!
bare=$(find_pid "$bare_exe") || { echo "the bare program did not start" >&2; exit 1; }
sleep 2
echo "bare window program: $(memory "$bare")"
bare_rss=$(rss_kib "$bare")
kill "$bare" 2>/dev/null || true
wait "$launcher" 2>/dev/null || true
# The same bare program with the system DLLs the overlay imports loaded: what those cost under
# Wine, apart from the overlay's own memory.
dlls=$(x86_64-w64-mingw32-objdump -p "$programs/tamberlo-cursor.exe" 2>/dev/null | awk '/DLL Name:/ {print $3}' | tr '\n' ' ')
if [ -n "$dlls" ]; then
    # shellcheck disable=SC2086
    wine "$bare_exe" $dlls >/dev/null 2>&1 &
    launcher=$!
    bare=$(find_pid "$bare_exe") || { echo "the bare program with DLLs did not start" >&2; exit 1; }
    sleep 2
    echo "bare window program with the overlay's DLLs ($dlls): $(memory "$bare")"
    bare_dlls_rss=$(rss_kib "$bare")
    kill "$bare" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
fi

log_file=$(find "$WINEPREFIX/drive_c/users" -path '*com.dervaniapp.desktop/logs/tamberlo-cursor.log' 2>/dev/null | head -1)
log_start=$([ -n "$log_file" ] && stat -c %s "$log_file" || echo 0)

out=$(mktemp)
wine "$programs/tamberlo-desktop.exe" "$(winpath "$skins")" "$timed" >"$out" 2>&1 &
driver=$!
overlay=""
shown=0
while kill -0 "$driver" 2>/dev/null || [ "$(wc -l <"$out")" -gt "$shown" ]; do
    lines=$(wc -l <"$out")
    while [ "$shown" -lt "$lines" ]; do
        shown=$((shown + 1))
        line=$(sed -n "${shown}p" "$out")
        case "$line" in
            "rss "*)
                [ -n "$overlay" ] || overlay=$(find_pid "$programs/tamberlo-cursor.exe")
                r=$(rss_kib "$overlay")
                echo "overlay, ${line#rss }: $(memory "$overlay") ($(awk -v a="$r" -v b="$bare_rss" 'BEGIN{printf "%.2f", a / b}') x the bare program$([ -n "${bare_dlls_rss:-}" ] && awk -v a="$r" -v b="$bare_dlls_rss" 'BEGIN{printf ", %.2f x the one with its DLLs", a / b}'))"
                ;;
            "["*"Skin switch"*) echo "$line" ;;  # the main program's trace: queued -> written
            "[INFO]"*) ;;                          # its other log lines
            *) echo "$line" ;;
        esac
    done
    sleep 0.1
done
wait "$driver" || { echo "the driver failed" >&2; rm -f "$out"; exit 1; }
rm -f "$out"

log_file=$(find "$WINEPREFIX/drive_c/users" -path '*com.dervaniapp.desktop/logs/tamberlo-cursor.log' 2>/dev/null | head -1)
if [ -n "$log_file" ]; then
    echo "== the overlay's trace of its switches"
    tail -c +"$((log_start + 1))" "$log_file" | grep 'Skin switch' | sed 's/^[^ ]* *//' || echo "(none: this overlay writes no trace)"
fi
echo "uptime: $(uptime)"
