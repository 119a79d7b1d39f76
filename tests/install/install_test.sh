#!/bin/bash
# A fresh clone built and installed by the README's Install section, as a newcomer would:
#   install_test.sh <source dir> <build dir of the source> <scratch folder> <identifier>
# The copy has no page/node_modules: the build installs the page's npm packages itself.
# Configure refuses a Node.js that the page's tools cannot run on. A second build tree
# (Unix Makefiles) builds at the same time without installing the packages again; in both,
# clean and build change nothing in the checkout, and a page rebuild with the same output
# leaves a build with nothing to do.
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

# Configure stops at a Node.js the page's tools cannot run on and names the one they need:
# a stand-in for Debian 12's 18.20 first on PATH, and a PATH with npm but without node.
needed='Node.js ^20.19.0 || >=22.12.0'
real_node=$(command -v node) || fail "no node on PATH"
cmake=$(command -v cmake)
old_node=$work/node-18
mkdir -p "$old_node"
cat >"$old_node/version.cjs" <<'JS'
Object.defineProperty(process, "version", { value: "v18.20.4" });
Object.defineProperty(process, "versions", {
  value: Object.freeze({ ...process.versions, node: "18.20.4" }),
});
JS
cat >"$old_node/node" <<SH
#!/bin/sh
case \$1 in --version | -v) echo v18.20.4 && exit 0 ;; esac
exec "$real_node" --require "$old_node/version.cjs" "\$@"
SH
chmod +x "$old_node/node"
no_node=$work/no-node
mkdir -p "$no_node"
IFS=: read -ra path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  for program in "$dir"/*; do
    name=${program##*/}
    [[ -f $program && -x $program && $name != node && $name != nodejs && ! -e $no_node/$name ]] &&
      ln -s "$program" "$no_node/$name"
  done
done
while IFS="|" read -r what path said; do
  out=$(cd "$clone" && PATH=$path "$cmake" -S . -B "$work/configure-$what" -G Ninja \
    -DBUILD_TESTING=OFF 2>&1) && fail "configure accepted $what"
  # CMake breaks its messages into lines.
  out=$(tr -s '[:space:]' ' ' <<<"$out")
  [[ $out == *"$needed"* && $out == *"$said"* ]] ||
    fail "configure with $what did not say \"$needed\" and \"$said\": ${out: -600}"
done <<CASES
node-18|$old_node:$PATH|18.20.4
no-node|$no_node|no node on PATH
CASES

# A second build tree of the same checkout, built while the README's build installs the npm
# packages (once page/node_modules appears).
second=$clone/build-make
(cd "$clone" && cmake -S . -B "$second" -G "Unix Makefiles" -DBUILD_TESTING=OFF) \
  >"$work/second.log" 2>&1 || fail "configuring $second failed (log: $work/second.log)"
(
  for _ in $(seq 1200); do
    [[ -d $clone/page/node_modules ]] && exec cmake --build "$second" --parallel "$(nproc)"
    sleep 0.5
  done
  echo "no npm packages were installed in 10 minutes"
  exit 1
) >>"$work/second.log" 2>&1 &
second_pid=$!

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
wait "$second_pid" ||
  { tail -n 80 "$work/second.log" >&2; fail "the second build tree failed (log: $work/second.log)"; }
installing="Installing the page's npm packages"
! grep -q "$installing" "$work/second.log" || fail "the second build tree installed the packages again"

# Every entry of the checkout but the build trees, with its size and time.
listing() {
  find "$clone" \( -path "$clone/build" -o -path "$second" \) -prune -o -printf '%P %y %s %T@\n' |
    LC_ALL=C sort
}
# Runs a build command with its output in $log, shown when it fails.
build_step() {
  "$@" >"$log" 2>&1 || { tail -n 80 "$log" >&2; fail "$* failed (log: $log)"; }
}
for tree in "$clone/build" "$second"; do
  log=$work/${tree##*/}.log
  before=$(listing)
  build_step cmake --build "$tree" --target clean
  build_step cmake --build "$tree" --parallel "$(nproc)"
  after=$(listing)
  [[ $after == "$before" ]] ||
    fail "clean and build in ${tree##*/} changed the checkout: $(diff <(echo "$before") <(echo "$after") | head -n 20)"
  ! grep -q "$installing" "$log" || fail "the build in ${tree##*/} installed the packages again"
  # The page built again to the same files, then a build that has nothing left to do: it
  # prints no more than the generator's own lines (Ninja's check of the globbed folders and
  # "no work to do", Make's "Built target").
  touch "$clone/page/src/main.tsx"
  build_step cmake --build "$tree" --parallel "$(nproc)"
  build_step cmake --build "$tree" --parallel "$(nproc)"
  idle='^(\[0/[0-9]+\] Re-checking globbed directories\.\.\.|ninja: no work to do\.|\[ *[0-9]+%\] Built target .*)$'
  work_done=$(grep -Ev "$idle" "$log")
  [[ -z $work_done ]] || fail "a second build in ${tree##*/} still ran: $work_done"
done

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
