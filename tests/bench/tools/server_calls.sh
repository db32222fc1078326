#!/usr/bin/env bash
# Wine server round trips per frame of one overlay tool, beside the whole-window reference loop in
# the same run: tamberlo_tool_cpu_bench.exe runs against a wineserver of its own started with
# request tracing (-d1), its output in the same file as the trace, and each
# figure's span, from its "measuring" line to its figure line, is counted: the requests of the
# window's thread (the bench prints its id), divided by the frames of the figure,
# with the commonest requests. The trace slows everything down: the CPU figures of this run mean
# nothing, the counts per frame do.
#
# Usage: server_calls.sh BUILD_DIR [SECONDS] [TOOL]   (TOOL: spotlight, magnifier, screenzoom;
# default spotlight). SERVER_CALLS_TRACE=FILE keeps the whole trace.
set -euo pipefail
build=$(realpath "${1:?usage: server_calls.sh BUILD_DIR [SECONDS] [TOOL]}")
seconds=${2:-5}
tool=${3:-spotlight}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
exe="$build/tests/bench/tools/tamberlo_tool_cpu_bench.exe"
[ -f "$exe" ] || { echo "missing $exe: build tamberlo_tool_cpu_bench first" >&2; exit 1; }
"$root/scripts/wine-stop" >/dev/null 2>&1 || true
source "$root/scripts/lib/wine-env.sh"
tamberlo_ensure_display
tamberlo_ensure_prefix

trace=$(mktemp)
trap '[ -n "${SERVER_CALLS_TRACE:-}" ] && cp "$trace" "$SERVER_CALLS_TRACE"; rm -f "$trace"' EXIT
# A wineserver of our own that traces every request into the file the program writes to, both
# appending, so that the program's lines fall between the requests made around them.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
exec 3>>"$trace"
setsid wineserver -f -p -d1 </dev/null 2>&3 >&3 &
server=$!
socket=/tmp/.wine-$(id -u)/server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))/socket
for _ in $(seq 300); do [ -S "$socket" ] && break; sleep 0.1; done
wine "$exe" "$seconds" "$tool" </dev/null >&3 2>&1 || true
wineserver -k 2>/dev/null || true
wait "$server" 2>/dev/null || true
exec 3>&-
"$root/scripts/wine-stop" >/dev/null 2>&1 || true

awk '
    # The program writes its lines with Windows line ends.
    { sub(/\r$/, "") }
    /^window thread / { window = $3; next }
    /^measuring / { name = substr($0, 11); counting = 1; delete by_thread; delete by_request; next }
    counting && /CPU .* frames / {
        split($0, parts, "frames ");
        frames = parts[2] + 0;
        top = window; most = by_thread[top] + 0;
        printf "%-28s frames %6d  requests of thread %s: %7d  per frame %.2f\n", name, frames, top, most, frames ? most / frames : 0;
        printf "    commonest:";
        fflush();
        sorter = "sort -rn | head -6 | tr \"\\n\" \" \"";
        for (key in by_request) {
            split(key, k, SUBSEP);
            if (k[1] == top) print by_request[key], k[2] | sorter;
        }
        close(sorter);
        print "";
        counting = 0;
        next
    }
    # A request line of the server trace: "0024: name( ... )", not its reply "0024: name() = ...".
    counting && /^[0-9a-f]+: [a-z_]+\( / && !/\) = / {
        split($0, f, ": ");
        request = substr(f[2], 1, index(f[2], "(") - 1);
        by_thread[f[1]]++;
        by_request[f[1], request]++;
    }
' "$trace"
