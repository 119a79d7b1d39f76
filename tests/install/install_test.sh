#!/bin/bash
# The install step of a Linux desktop program:
#   install_test.sh <build dir> <scratch prefix> <identifier>
# `cmake --install` into the prefix gives exactly the program, a desktop entry that
# desktop-file-validate accepts and the icons at their theme sizes. With a display (under
# xvfb-run) the installed program's window class is the entry's StartupWMClass.
set -u
build=$1 prefix=$2 id=$3
work=$prefix-work
here=$(cd "$(dirname "$0")/../window" && pwd)
source "$here/common.sh"

rm -rf "$prefix" "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }

icons=share/icons/hicolor
expected="bin/tessaly
$icons/128x128/apps/$id.png
$icons/256x256/apps/$id.png
$icons/32x32/apps/$id.png
share/applications/$id.desktop"
installed=$(cd "$prefix" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $installed == "$(LC_ALL=C sort <<<"$expected")" ]] || fail "installed files: $installed"
[[ -x $prefix/bin/tessaly ]] || fail "bin/tessaly is not executable"

entry=$prefix/share/applications/$id.desktop
command -v desktop-file-validate >/dev/null ||
  fail "desktop-file-validate is missing (scripts/setup installs desktop-file-utils)"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[[ -z $report ]] || fail "desktop-file-validate has remarks: $report"

# The value of key $1 in the entry's [Desktop Entry] group.
value() { sed -n "/^\[Desktop Entry\]/,/^\[/{s/^$1=//p}" "$entry"; }
while IFS='|' read -r key want; do
  [[ $(value "$key") == "$want" ]] || fail "$key is \"$(value "$key")\", not \"$want\""
done <<EOF
Type|Application
Name|Tessaly
Comment|Read Xbox controller board-reported serial numbers and check cached warranty information
Exec|tessaly
Icon|$id
Terminal|false
EOF
[[ $(value Categories) == *Utility\;* ]] || fail "Categories: $(value Categories)"

# Width and height from the PNG header.
for size in 32 128 256; do
  png=$prefix/$icons/${size}x$size/apps/$id.png
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '
    { print (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }')
  [[ $width == "$size" && $height == "$size" ]] || fail "$png is ${width}x$height"
done

if [[ -n ${DISPLAY:-} ]]; then
  fresh_home
  "$prefix/bin/tessaly" >"$work/stdout" 2>"$work/stderr" &
  pid=$!
  window=$(wait_window Tessaly) || fail "the installed program shows no window titled Tessaly"
  class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
  [[ -n $class && $class == "$(value StartupWMClass)" ]] ||
    fail "window class \"$class\", StartupWMClass \"$(value StartupWMClass)\""
  close_and_wait "$window" "$pid"
  expect_empty_stderr "$work/stderr"
  echo "window class $class matches the entry"
else
  echo "no display: window class not checked"
fi
echo "install test passed: $(tr '\n' ' ' <<<"$installed")"
