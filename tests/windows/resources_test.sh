#!/usr/bin/env bash
# What a Windows program carries for the system to see: the icon, the version information of the
# project version and, for the window, its manifest (common controls 6, per-monitor DPI aware). Reads the
# resources back out of the built .exe with windres.
#   resources_test.sh WINDRES PROGRAM.exe VERSION [manifest]
set -euo pipefail
windres=$1
exe=$2
version=$3
want_manifest=${4:-}

rc=$(mktemp)
trap 'rm -f "$rc"' EXIT
"$windres" -i "$exe" -O rc -o "$rc"

fail() {
  echo "FAIL: $(basename "$exe"): $*" >&2
  exit 1
}
grep -q 'RT_GROUP_ICON' "$rc" || fail "no icon"
grep -q "VALUE \"FileVersion\", \"$version\"" "$rc" || fail "no file version $version"
grep -q "VALUE \"ProductVersion\", \"$version\"" "$rc" || fail "no product version $version"
grep -q "VALUE \"OriginalFilename\", \"$(basename "$exe")\"" "$rc" || fail "no OriginalFilename"
if [ "$want_manifest" = manifest ]; then
  grep -q 'RT_MANIFEST' "$rc" || fail "no manifest"
  grep -q 'Microsoft.Windows.Common-Controls"" version=""6.0.0.0' "$rc" || fail "the manifest asks for no common controls 6"
  grep -q '<dpiAware[^>]*>true/pm</dpiAware>' "$rc" || fail "the manifest declares no DPI awareness"
  grep -q '<dpiAwareness[^>]*>PerMonitorV2' "$rc" || fail "the manifest declares no per-monitor DPI awareness"
fi
echo "ok: $(basename "$exe") carries its icon, version $version${want_manifest:+ and its manifest}"
