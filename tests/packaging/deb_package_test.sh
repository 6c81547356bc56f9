#!/usr/bin/env bash
# Makes the .deb of a build, unpacks it into a scratch root and checks what a user would get:
# programs that run from where the package puts them, a valid desktop entry whose icon is
# installed, valid AppStream metainfo, compressed manual pages, and no lintian error.
#   deb_package_test.sh CPACK_CONFIG VERSION WITH_WINDOW
set -euo pipefail
config=$1 version=$2 with_window=$3

for tool in cpack dpkg-deb lintian desktop-file-validate update-desktop-database appstreamcli gio; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh package installs it)"; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/docsplitter-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$config" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
deb=$scratch/out/docsplitter_${version}_amd64.deb
[ -f "$deb" ] || { ls "$scratch/out"; echo "FAIL: no docsplitter_${version}_amd64.deb"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = docsplitter ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>@]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is no 'Name <address>'"
depends=$(field Depends)
# Computed from the binaries: a hand-written list would not name the C library's version.
[[ "$depends" == *"libc6 (>= "* && "$depends" == *libstdc++6* ]] || fail "Depends lacks libc6/libstdc++6: $depends"
if [ "$with_window" = ON ]; then
  [[ "$depends" == *libqt6widgets6* ]] || fail "Depends lacks Qt 6 Widgets: $depends"
fi
description=$(field Description)
grep -q 'one file per document' <<<"$description" || fail "the description has no English text"
grep -q 'по одному на документ' <<<"$description" || fail "the description has no Russian text"

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# The defaults for plain text and folders on a desktop with a text editor and a file manager
# (stand-ins, whose desktop ids sort after docsplitter's, as GNOME's do), as gio answers without
# the desktop entry and with it: the same.
defaults_stay() {
  local desktop=$1 apps=$scratch/xdg/applications bin=$scratch/xdg/bin type before after
  mkdir -p "$apps" "$bin" "$scratch/xdg/home" "$scratch/xdg/config"
  for program in editor files docsplitter; do
    printf '#!/bin/sh\n' >"$bin/$program"
    chmod +x "$bin/$program"
  done
  printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %%F\nMimeType=text/plain;\n' \
    >"$apps/org.gnome.TextEditor.desktop"
  printf '[Desktop Entry]\nType=Application\nName=Files\nExec=files %%U\nMimeType=inode/directory;\n' \
    >"$apps/org.gnome.Nautilus.desktop"
  # A package's install runs update-desktop-database through its trigger; gio reads its cache.
  query() {
    update-desktop-database "$apps"
    env PATH="$bin:$PATH" XDG_DATA_HOME="$scratch/xdg/home" XDG_CONFIG_HOME="$scratch/xdg/config" \
      XDG_DATA_DIRS="$scratch/xdg" gio mime "$1" 2>&1 | sed -n 1p
  }
  for type in text/plain inode/directory; do
    before=$(query "$type")
    cp "$desktop" "$apps/"
    after=$(query "$type")
    rm "$apps/$(basename "$desktop")"
    echo "gio mime $type: before: $before; with the package: $after"
    [ "$before" = "$after" ] || fail "the desktop entry changes the default for $type"
  done
}

# The installed programs, run from the scratch root.
cli=$root/usr/bin/docsplitter-cli
[ -x "$cli" ] || fail "no usr/bin/docsplitter-cli"
version_line=$("$cli" --version 2>&1 | head -n 1) || fail "docsplitter-cli --version failed: $version_line"
[[ "$version_line" == *"$version"* ]] || fail "docsplitter-cli --version says '$version_line', not $version"

# A split of a small export (Windows-1251 bytes written as octal escapes): the text before the
# first document, and one document titled "Report".
work=$scratch/work
mkdir "$work"
date_marker='\304\340\362\340 \342 \314\350'
title_marker='\315\340\347\342\340\355\350\345 \344\356\352\363\354\345\355\362\340'
source_marker='\310\361\362\356\367\355\350\352 \357\363\341\353\350\352\340\366\350\350'
document="$date_marker\r\n$title_marker\r\nReport$source_marker\r\nbody\r\n"
printf "preface\r\n$document" >"$work/export.txt"
(cd "$work" && "$cli" export.txt) || fail "docsplitter-cli export.txt exited with $?"
[ "$(cat "$work/.txt")" = "$(printf 'preface\r')" ] || fail "the text before the first document is not in .txt"
fragment=$(cd "$work" && ls -- 2Report*.txt 2>/dev/null) || true
if [ -z "$fragment" ]; then
  fail "no fragment named after its title: $(ls -A "$work" | tr '\n' ' ')"
else
  printf "$document" | cmp -s - "$work/$fragment" || fail "$fragment does not hold the document's bytes"
fi

# Manual pages: compressed, and readable by man.
pages=(docsplitter-cli)
[ "$with_window" = ON ] && pages+=(docsplitter)
for page in "${pages[@]}"; do
  file=$root/usr/share/man/man1/$page.1.gz
  if [ ! -f "$file" ]; then
    fail "no manual page $page.1.gz"
  else
    gzip -dc "$file" | grep -q '^\.TH ' || fail "$page.1.gz is no manual page"
  fi
done
[ -f "$root/usr/share/doc/docsplitter/copyright" ] || fail "no copyright file"
grep -q 'Permission is hereby granted' "$root/usr/share/doc/docsplitter/copyright" || fail "copyright lacks the licence text"
[ -f "$root/usr/share/doc/docsplitter/ru/guide.md" ] || fail "no Russian guide"

if [ "$with_window" = ON ]; then
  [ -x "$root/usr/bin/docsplitter" ] || fail "no usr/bin/docsplitter"
  desktop=$root/usr/share/applications/docsplitter.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
  entry() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(entry Exec)" = "docsplitter %f" ] || fail "Exec is '$(entry Exec)'"
  # An entry that claims plain text or folders becomes their default wherever its name sorts
  # before the editor's or the file manager's; "Open with" offers it among all applications.
  [ -z "$(entry MimeType)" ] || fail "the desktop entry claims MimeType=$(entry MimeType)"
  defaults_stay "$desktop"
  [ -n "$(entry 'Name\[ru\]')" ] && [ -n "$(entry 'Comment\[ru\]')" ] || fail "no Russian Name and Comment"
  icon=$(entry Icon)
  for size in 16x16 32x32 48x48 256x256; do
    [ -f "$root/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon '$icon'"
  done
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon '$icon'"
  metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
  if [ ! -f "${metainfo[0]}" ]; then
    fail "no AppStream metainfo"
  else
    appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli rejects the metainfo"
    grep -q "<launchable type=\"desktop-id\">docsplitter.desktop</launchable>" "${metainfo[0]}" \
      || fail "the metainfo does not name the desktop entry"
    grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "the metainfo names no release $version"
  fi
fi

# Errors fail; warnings and notes are shown for whoever reads the log.
lintian --fail-on error "$deb" || fail "lintian reports an error"

echo "--- contents of $(basename "$deb")"
dpkg-deb --contents "$deb" | awk '$6 !~ /\/$/ {print $6}'
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the .deb installs what it should"
