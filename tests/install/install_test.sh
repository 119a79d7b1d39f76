#!/bin/bash
# A fresh clone built and installed by the README's Install section, as a newcomer would:
#   install_test.sh <source dir> <build dir of the source> <scratch folder> <identifier>
# The copy has no page/node_modules: the build installs the page's npm packages itself.
# `cmake --install` into a prefix gives exactly the program, a desktop entry that
# desktop-file-validate accepts and the icons at their theme sizes. With a display (under
# xvfb-run) the installed program's window class is the entry's StartupWMClass.
set -u
src=$1 src_build=$2 work=$3 id=$4
clone=$work/clone
prefix=$work/prefix
here=$(cd "$(dirname "$0")/../window" && pwd)
source "$here/common.sh"
source "$(dirname "$0")/copy_checkout.sh"

rm -rf "$work" && mkdir -p "$work"
copy_checkout "$src" "$clone" "$src_build" || fail "nothing copied: $src is no git checkout"
[[ ! -e $clone/page/node_modules ]] || fail "the copy came with page/node_modules"

# The Install section's commands, word for word, from its own text.
install_commands=$(sed -n '/^## Install$/,/^## /{s/^    \(cmake .*\)$/\1/p}' "$src/README.md")
[[ $(wc -l <<<"$install_commands") == 3 ]] ||
  fail "the README's Install section holds no three cmake commands: $install_commands"
while IFS= read -r command; do
  command=${command/'--prefix ~/.local'/"--prefix $prefix"}
  echo "+ $command" >>"$work/install.log"
  (cd "$clone" && eval "$command") >>"$work/install.log" 2>&1 ||
    { tail -n 80 "$work/install.log" >&2; fail "$command failed (log: $work/install.log)"; }
done <<<"$install_commands"
[[ -f $clone/page/node_modules/.tessaly-lock ]] || fail "the build installed no npm packages"
[[ ! -e $clone/dist ]] || fail "the page build wrote dist/ into the source tree"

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
