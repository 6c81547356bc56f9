#!/usr/bin/env bash
# Runs a Windows test program under Wine in a prefix whose screen scale is DPI pixels per inch.
# Usage: at_dpi.sh DPI WINE-RUN-SCRIPT PREFIX PROGRAM.exe [ARGUMENT]...
set -euo pipefail
dpi=$1 wine_run=$2 prefix=$3
shift 3
"$wine_run" "$prefix"
for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
  "$wine_run" "$prefix" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
done
DOCSPLITTER_TEST_DPI=$dpi exec "$wine_run" "$prefix" "$@"
