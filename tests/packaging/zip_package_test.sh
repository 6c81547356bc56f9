#!/usr/bin/env bash
# Makes the Windows zip of a cross build and checks that it holds, in one folder, the programs,
# the licence and the Russian guide, and nothing a user would not expect: no *.txt above all,
# which the window, started in the unpacked folder, would offer to split.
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
expected=("$name/LICENSE.html" "$name/docsplitter-cli.exe" "$name/guide-ru.html")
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
if unzip -Z1 "$zip" | grep -qi '\.txt$'; then
  echo "FAIL: the zip holds text files the window would list: $(unzip -Z1 "$zip" | grep -i '\.txt$' | tr '\n' ' ')"
  exit 1
fi
# Pages a browser shows as UTF-8, holding every heading of the guide and the licence's words.
for page in guide-ru.html LICENSE.html; do
  head -n 1 "$dir/$page" | grep -qx '<!DOCTYPE html>' || { echo "FAIL: $page is no HTML page"; exit 1; }
  grep -q '<meta charset="utf-8">' "$dir/$page" || { echo "FAIL: $page does not say it is UTF-8"; exit 1; }
done
guide=$(dirname "$0")/../../docs/ru/guide.md
while IFS= read -r heading; do
  grep -qF "<h2>$heading</h2>" "$dir/guide-ru.html" || { echo "FAIL: guide-ru.html lacks the heading '$heading'"; exit 1; }
done < <(sed -n 's/^## //p' "$guide")
if grep -q '^## \|\*\*\|`' "$dir/guide-ru.html"; then
  echo "FAIL: guide-ru.html shows Markdown marks:"
  grep -n '^## \|\*\*\|`' "$dir/guide-ru.html" | head -n 5
  exit 1
fi
grep -q 'Permission is hereby granted' "$dir/LICENSE.html" || { echo "FAIL: LICENSE.html is not the licence"; exit 1; }
echo "the zip holds what it should"
