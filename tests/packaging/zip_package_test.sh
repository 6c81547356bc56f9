#!/usr/bin/env bash
# Makes the Windows zip of a cross build and checks that it holds, in one folder, the programs,
# the licence and the Russian guide, and nothing a user would not expect.
#   zip_package_test.sh CPACK_CONFIG VERSION WITH_WINDOW
set -euo pipefail
config=$1 version=$2 with_window=$3

for tool in cpack unzip; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh package installs it)"; exit 1; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/docsplitter-zip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cpack --config "$config" -G ZIP -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
name=docsplitter-$version-windows-x64
zip=$scratch/out/$name.zip
[ -f "$zip" ] || { ls "$scratch/out"; echo "FAIL: no $name.zip"; exit 1; }

echo "--- contents of $name.zip"
unzip -l "$zip"
expected=("$name/LICENSE.txt" "$name/docsplitter-cli.exe" "$name/guide-ru.txt")
[ "$with_window" = ON ] && expected+=("$name/docsplitter.exe")
actual=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  echo "FAIL: the zip holds"
  printf '%s\n' "$actual"
  echo "instead of"
  printf '%s\n' "$wanted"
  exit 1
fi

unzip -q "$zip" -d "$scratch/unpacked"
dir=$scratch/unpacked/$name
for exe in "$dir"/*.exe; do
  # PE32+ for x86-64: "MZ" at the start, and the machine 0x8664 in the header it points to.
  [ "$(head -c 2 "$exe")" = MZ ] || { echo "FAIL: $(basename "$exe") is no Windows program"; exit 1; }
  pe=$(od -An -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
  machine=$(od -An -t x2 -j $((pe + 4)) -N 2 "$exe" | tr -d ' ')
  [ "$machine" = 8664 ] || { echo "FAIL: $(basename "$exe") is not built for x86-64 (machine $machine)"; exit 1; }
done
cmp -s "$dir/LICENSE.txt" "$(dirname "$0")/../../LICENSE" || { echo "FAIL: LICENSE.txt is not the licence"; exit 1; }
cmp -s "$dir/guide-ru.txt" "$(dirname "$0")/../../docs/ru/guide.md" || { echo "FAIL: guide-ru.txt is not the Russian guide"; exit 1; }
echo "the zip holds what it should"
