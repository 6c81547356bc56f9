#!/bin/sh
# Runs a Windows program under Wine in the Wine prefix PREFIX, which it makes on first use:
#   scripts/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
#   scripts/wine-run.sh PREFIX        only makes the prefix
# The cross build's ctest runs every test program through it.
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
user nobody, for whom a read-only file is read-only as on Windows.
USAGE
    exit 0 ;;
  "") echo "wine-run.sh: missing operand" >&2; echo "Try 'scripts/wine-run.sh --help' for more information." >&2; exit 2 ;;
esac
prefix=$1
shift

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$prefix" WINEDEBUG=-all
# A fresh prefix would otherwise offer to install Mono and Gecko, which no program here needs.
export WINEDLLOVERRIDES="mscoree,mshtml="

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
if [ ! -e "$prefix/system.reg" ]; then
    flock "$prefix" $as_user sh -c '[ -e "$WINEPREFIX/system.reg" ] || "$0" wineboot -i >/dev/null 2>&1' "$wine"
fi
[ $# -eq 0 ] || exec $as_user "$wine" "$@"
