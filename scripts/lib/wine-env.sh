# Shared by the Wine helpers: one prefix under the build folder, one Xvfb display, one persistent
# wineserver. Sourced, not run.

TAMBERLO_ROOT=${TAMBERLO_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
TAMBERLO_WINE_DIR=${TAMBERLO_WINE_DIR:-$TAMBERLO_ROOT/build/wine}
export WINEPREFIX=${WINEPREFIX:-$TAMBERLO_WINE_DIR/prefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers, no desktop menu entries.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}

# Starts a private Xvfb when no display is given; it stays up until wine-stop.
tamberlo_ensure_display() {
    if [ -n "${DISPLAY:-}" ]; then return 0; fi
    mkdir -p "$TAMBERLO_WINE_DIR"
    exec 8>"$TAMBERLO_WINE_DIR/display.lock"
    flock 8
    local pid_file=$TAMBERLO_WINE_DIR/xvfb.pid display_file=$TAMBERLO_WINE_DIR/xvfb.display
    if [ -s "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null && [ -s "$display_file" ]; then
        export DISPLAY=:$(cat "$display_file")
    else
        rm -f "$display_file"
        setsid Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp \
            9>"$display_file" </dev/null >"$TAMBERLO_WINE_DIR/xvfb.log" 2>&1 &
        echo $! >"$pid_file"
        local i
        for i in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
        [ -s "$display_file" ] || { echo "wine-run: Xvfb did not start (see $TAMBERLO_WINE_DIR/xvfb.log)" >&2; flock -u 8; return 1; }
        export DISPLAY=:$(tr -d '\n' <"$display_file")
    fi
    flock -u 8
}

# Makes a fresh prefix at $1 with our settings (the caller holds the lock).
tamberlo_make_prefix() (
    export WINEPREFIX=$1
    local log=$2
    if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; fi
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    setsid wineserver -p </dev/null >/dev/null 2>&1
    setsid wine wineboot --init </dev/null >"$log" 2>&1
    # On a loaded machine services.exe gives up on starting RpcSs after its default 10 s, and
    # every later use of the running object table hangs: give services three minutes.
    wine reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout /t REG_DWORD \
        /d 180000 /f </dev/null >>"$log" 2>&1
    # A program that crashes prints its backtrace and ends, instead of waiting in a crash
    # dialog nobody can close until its test times out.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
        /d 0 /f </dev/null >>"$log" 2>&1
    # Wine ships no Chinese font: the pages' and toasts' Chinese text would be drawn as boxes. The
    # Debian package's font goes into the prefix, and stands in for the fonts our UI asks for.
    local cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
    if [ -f "$cjk" ]; then
        cp "$cjk" "$WINEPREFIX/drive_c/windows/Fonts/"
        wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
            /v 'WenQuanYi Micro Hei (TrueType)' /t REG_SZ /d wqy-microhei.ttc /f </dev/null >>"$log" 2>&1
        local face
        for face in 'Microsoft YaHei' 'Microsoft YaHei UI' 'SimSun' 'PingFang SC'; do
            wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
                /d 'WenQuanYi Micro Hei' /f </dev/null >>"$log" 2>&1
        done
    fi
    wineserver -k; wineserver -w
    # Wine links the user's Desktop, Documents and the like to the Unix home: what a test saves
    # there would land outside the build folder and outlive it. Real folders keep it in here.
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then rm -f "$link"; mkdir -p "$link"; fi
    done
)

# Creates the prefix once and keeps a wineserver running, with nothing attached to our output.
# Making a prefix takes Wine a minute; the first one is kept as a template under the build
# folder, and every other prefix (one per parallel test worker) starts as a copy of it.
tamberlo_ensure_prefix() {
    mkdir -p "$TAMBERLO_WINE_DIR"
    exec 7>"$TAMBERLO_WINE_DIR/prefix.lock"
    flock 7
    # The marker holds the prefix's version: a prefix made by an older version of this function is
    # made again.
    local version=5
    if [ "$(cat "$WINEPREFIX/.tamberlo-ready" 2>/dev/null)" != "$version" ]; then
        local template_dir=${TAMBERLO_WINE_TEMPLATE_DIR:-$TAMBERLO_ROOT/build/wine-template}
        local template=$template_dir/prefix
        mkdir -p "$template_dir"
        exec 6>"$template_dir/template.lock"
        flock 6
        if [ "$(cat "$template/.tamberlo-ready" 2>/dev/null)" != "$version" ]; then
            tamberlo_make_prefix "$template" "$template_dir/wineboot.log"
            echo "$version" >"$template/.tamberlo-ready"
        fi
        if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; fi
        rm -rf "$WINEPREFIX"
        mkdir -p "$(dirname "$WINEPREFIX")"
        cp -a "$template" "$WINEPREFIX"
        flock -u 6
        exec 6>&-
    fi
    # Persistent server, started detached so that no test runner waits on its output.
    setsid wineserver -p </dev/null >/dev/null 2>&1 || true
    flock -u 7
}
