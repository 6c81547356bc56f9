#!/bin/sh
# Runs a Windows program under Wine in the Wine prefix PREFIX, which it makes on first use:
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
#   scripts/wine-run.sh PREFIX        only makes the prefix
# The cross build's ctest runs every program through it.
#
# Windows are drawn by Wine's null graphics driver, into memory, with no screen; with
# WINE_RUN_GRAPHICS=x11 they go to the X server of DISPLAY instead. The driver belongs to the
# prefix (its wine server), so a prefix keeps the one it was made with: use one prefix for each.
#
# Wine keeps the read-only attribute as the Unix write permission, which root ignores; so root
# runs the program as the user nobody, for whom a read-only file is read-only as on Windows.
set -eu
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
Usage: scripts/wine-run.sh PREFIX [PROGRAM.exe [ARGUMENT]...]
Run a Windows program under Wine in the Wine prefix PREFIX, made on first use;
without a program, only make the prefix. Run as root, the program runs as the
user nobody, for whom a read-only file is read-only as on Windows. Windows are
drawn into memory, with no screen, unless WINE_RUN_GRAPHICS=x11 sends them to
the X server of DISPLAY (use a prefix of its own for that).
USAGE
    exit 0 ;;
  "") echo "wine-run.sh: missing operand" >&2; echo "Try 'scripts/wine-run.sh --help' for more information." >&2; exit 2 ;;
esac
prefix=$1
shift

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
export WINEPREFIX="$prefix" WINEDEBUG=-all
# A fresh prefix would otherwise offer to install Mono and Gecko, which no program here needs.
export WINEDLLOVERRIDES="mscoree,mshtml="
# In the C locale Wine writes non-ASCII text (window names among it) as "???".
export LANG=C.UTF-8
unset LC_ALL
graphics=${WINE_RUN_GRAPHICS:-null}
[ "$graphics" != null ] || unset DISPLAY WAYLAND_DISPLAY

as_user=
if [ "$(id -u)" -eq 0 ]; then
    as_user="setpriv --reuid=nobody --regid=$(id -gn nobody) --clear-groups"
    export HOME="$prefix"
fi

if [ -n "$as_user" ] && [ -e "${1:-}" ] && ! $as_user test -r "$1"; then
    echo "wine-run.sh: the user nobody cannot read $1; move the build where others may read it" >&2
    exit 1
fi

mkdir -p "$prefix"
if [ -n "$as_user" ] && [ "$(stat -c %U "$prefix")" != nobody ]; then
    chown -R nobody: "$prefix"
fi
# Parallel tests would otherwise race to make the prefix.
driver_set="\"Graphics\"=\"$graphics\""
if [ ! -e "$prefix/system.reg" ] || ! grep -qsF "$driver_set" "$prefix/user.reg"; then
    flock "$prefix" $as_user sh -c '
        [ -e "$WINEPREFIX/system.reg" ] || "$0" wineboot -i >/dev/null 2>&1
        if ! grep -qsF "\"Graphics\"=\"$1\"" "$WINEPREFIX/user.reg"; then
            "$0" reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d "$1" /f >/dev/null 2>&1
            # The registry reaches user.reg only when the wine server writes it out.
            "$2" -w
        fi' "$wine" "$graphics" "$wineserver"
fi
# One wine server for the programs that follow each other, as ctest runs them: it stays 30 s
# after the last one ends instead of 3 s, and a program that finds it running starts in half the
# time. The session's own processes (services.exe and its kin), which live as long as the server,
# are started here with no output to hold: started by the program, they would keep its standard
# output open, and ctest waits for that to close.
session_running() {
    id=$(stat -c 'server-%d-%i' "$prefix" | awk -F- '{ printf "server-%x-%x", $2, $3 }')
    ls -d "${TMPDIR:-/tmp}"/wine-*/"$id"/socket /tmp/wine-*/"$id"/socket /tmp/.wine-*/"$id"/socket >/dev/null 2>&1
}
if ! session_running; then
    $as_user "$wineserver" -p30 </dev/null >/dev/null 2>&1 || true
    $as_user "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
[ $# -eq 0 ] || exec $as_user "$wine" "$@"
