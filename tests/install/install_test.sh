#!/bin/bash
# A fresh clone built and installed by the README's Install section, as a newcomer would:
#   install_test.sh <source dir> <build dir of the source> <scratch folder> <identifier>
# The copy has no page/node_modules: the build installs the page's npm packages itself.
# Configure refuses a Node.js that the page's tools cannot run on. A second build tree
# (Unix Makefiles) builds at the same time without installing the packages again; in both,
# clean and build change nothing in the checkout, and a page rebuild with the same output
# leaves a build with nothing to do. The page build checks the Node.js it runs on and prints
# sizes only after it has written its files; a package folder lost from node_modules brings a
# new install; scripts/setup decides about Node.js before it asks apt for anything and asks
# for the nodejs it judged (over stand-ins for apt); the page's suites wait while another
# tree installs the packages.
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
# a stand-in for Debian 12's 18.20 first on PATH, a PATH with npm but without node, and a node
# that never answers --version (a script whose child sleeps, deaf to TERM, with the output
# still open), which the check gives up on by itself.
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
sleepy=$work/node-sleeps
mkdir -p "$sleepy"
cat >"$sleepy/node" <<'SH'
#!/bin/sh
sh -c 'trap "" TERM; sleep 1000'
SH
chmod +x "$sleepy/node"
# Ends what never ends by itself, so that a check that waits on a node without limit fails
# here rather than holding up the test.
bounded() { timeout --signal=KILL 300 "$@"; }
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
  out=$(cd "$clone" && PATH=$path bounded "$cmake" -S . -B "$work/configure-$what" -G Ninja \
    -DBUILD_TESTING=OFF 2>&1) && fail "configure accepted $what"
  # CMake breaks its messages into lines.
  out=$(tr -s '[:space:]' ' ' <<<"$out")
  [[ $out == *"$needed"* && $out == *"$said"* ]] ||
    fail "configure with $what did not say \"$needed\" and \"$said\": ${out: -600}"
done <<CASES
node-18|$old_node:$PATH|18.20.4
no-node|$no_node|no node on PATH
sleeps|$sleepy:$PATH|$sleepy/node did not answer --version within 5 seconds
CASES

# The check's own reading of the range, over its edges.
while IFS="|" read -r version fits; do
  got=no
  bash "$clone/cmake/node-version.sh" "$clone/page" "$version" && got=yes
  [[ $got == "$fits" ]] || fail "Node.js $version judged $got for the range, not $fits"
done <<CASES
18.20.4|no
20.18.9|no
20.19.0|yes
20.20.2|yes
21.9.0|no
22.11.9|no
22.12.0|yes
24.0.0|yes
20.19|no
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

# The page build on its own: it checks the Node.js it runs on, as configure did (built later
# with an 18 first on PATH), and prints the sizes only once it has written its files.
main=$clone/page/src/main.tsx
cp "$main" "$work/main.tsx"
sizes="page files (brotli"
while IFS=";" read -r what path broken rc said; do
  cp "$work/main.tsx" "$main"
  [[ $broken == yes ]] && echo 'import "./no-such-module";' >>"$main"
  log=$work/page-$what.log
  status=0
  PATH=$path cmake --build "$clone/build" >"$log" 2>&1 || status=$?
  out=$(tr -s '[:space:]' ' ' <"$log")
  if ((rc == 0)); then
    ((status == 0)) || { tail -n 40 "$log" >&2; fail "the page build ($what) failed"; }
    [[ $out == *"$sizes"* ]] || fail "the page build ($what) printed no sizes"
  else
    ((status != 0)) || fail "the page build ($what) did not fail"
    [[ $out != *"$sizes"* ]] || fail "the failed page build ($what) printed sizes: ${out: -600}"
  fi
  [[ $out == *"$said"* ]] || fail "the page build ($what) did not say \"$said\": ${out: -600}"
done <<CASES
node-18;$old_node:$PATH;no;1;$needed (engines in page/package.json) as the node on PATH, which npm runs on; found Node.js 18.20.4
missing-module;$PATH;yes;1;no-such-module
sound;$PATH;no;0;$sizes
CASES

# A package folder lost from node_modules brings a new install, in the builds of both
# generators: a package of the lock file, and a build of a tool for this platform (an optional
# package that npm installed). The optional ones that npm skipped never did: no build above
# installed again.
binding=$(cd "$clone/page" && ls -d node_modules/@rolldown/binding-* | head -n 1)
[[ -n $binding ]] || fail "npm installed no build of rolldown for this platform"
while IFS="|" read -r folder tree; do
  rm -rf "${clone:?}/page/$folder"
  log=$work/lost-${folder//\//-}.log
  build_step cmake --build "$tree" --parallel "$(nproc)"
  grep -q "$installing.*$folder is missing" "$log" ||
    fail "the build in ${tree##*/} did not install again for a lost $folder"
  [[ -f $clone/page/$folder/package.json ]] || fail "the install in ${tree##*/} left out $folder"
done <<CASES
node_modules/vite|$clone/build
node_modules/three|$second
$binding|$second
CASES

# scripts/setup decides about the Node.js before it asks apt for anything, over stand-ins for
# dpkg-query (nothing installed), apt-get (the call written down; the list update failing
# where a row says so; nodejs "installed" as a link in $apt_bin: the real node for the version
# asked by name, else what apt's own candidate would bring) and apt-cache (the package lists
# of a Debian release). With a node on PATH in range, nodejs and npm stay out of the list.
# Without one, Debian's own nodejs is asked for by its version where it is in range (Debian
# 13), whatever apt's candidate (a nodejs from outside Debian's archive pinned above it, or a
# newer one at the same priority), and the node checked again, which names Debian's where
# another comes first on PATH; where it is not in range (Debian 12, a nodejs from outside
# Debian's archive installed or not), or pinned away, setup stops before apt installs
# anything, with the build's words. A failed list update leaves the decision to the lists apt
# has, or, with none, ends with the build's words as well as apt's. A node that never answers
# --version, or that fails, is no node in range. A lost package folder is installed again.
stand_in=$work/apt-stand-in
apt_bin=$work/apt-root/usr/bin
mkdir -p "$stand_in" "$apt_bin"
cat >"$stand_in/dpkg-query" <<SH
#!/bin/sh
[ "\$*" = "-L nodejs" ] && [ -e "$apt_bin/node" ] &&
  exec printf '/.\n/usr/share/doc/nodejs\n%s\n' "$apt_bin/node"
exit 1
SH
printf '#!/bin/sh\nexec "$@"\n' >"$stand_in/sudo"
cat >"$stand_in/apt-cache" <<SH
#!/bin/sh
case "\$*" in
  policy) exec cat "$stand_in/policy" ;;
  "policy nodejs") exec cat "$stand_in/policy-nodejs" ;;
esac
exit 100
SH
cat >"$stand_in/apt-get" <<SH
#!/bin/sh
echo "\$*" >>"$work/apt.log"
case " \$* " in
  *" update "*)
    [ -e "$stand_in/update-fails" ] || exit 0
    echo "E: Failed to fetch http://archive.invalid/debian/dists/trixie/InRelease" >&2
    echo "E: Some index files failed to download. They have been ignored." >&2
    exit 100 ;;
esac
for word; do
  case \$word in
    nodejs=*)
      grep -qF " \${word#nodejs=} " "$stand_in/policy-nodejs" ||
        { echo "E: Version '\${word#nodejs=}' for 'nodejs' was not found" >&2; exit 100; }
      ln -sf "$real_node" "$apt_bin/node" ;;
    nodejs)
      read -r how what <"$stand_in/candidate"
      [ "\$how" = link ] || { echo "E: \$what" >&2; exit 100; }
      ln -sf "\$what" "$apt_bin/node" ;;
  esac
done
SH
chmod +x "$stand_in"/*
fixtures=$work/apt-fixtures
mkdir -p "$fixtures"
# The lines of `apt-cache policy` for one archive: priority, archive, its release.
archive() {
  printf ' %s %s\n     release %s\n     origin archive.invalid\n' "$@"
}
files='Package files:\n 100 /var/lib/dpkg/status\n     release a=now\n'
{
  printf '%b' "$files"
  archive 500 "http://archive.invalid/debian-security bookworm-security/main amd64 Packages" \
    "v=12,o=Debian,a=oldstable-security,n=bookworm-security,l=Debian-Security,c=main,b=amd64"
  archive 500 "http://archive.invalid/debian bookworm/main amd64 Packages" \
    "v=12.11,o=Debian,a=oldstable,n=bookworm,l=Debian,c=main,b=amd64"
} >"$fixtures/debian-12.policy"
{
  cat "$fixtures/debian-12.policy"
  archive 500 "https://outside.invalid/node_20.x nodistro/main amd64 Packages" \
    "o=Outside,a=nodistro,n=nodistro,l=Outside,c=main,b=amd64"
} >"$fixtures/debian-12-outside.policy"
{
  printf '%b' "$files"
  archive 500 "http://archive.invalid/debian trixie/main amd64 Packages" \
    "v=13.1,o=Debian,a=stable,n=trixie,l=Debian,c=main,b=amd64"
} >"$fixtures/debian-13.policy"
# Debian 13 beside an outside archive of Node.js $1, with the pins given after it.
debian_13_outside() {
  cat "$fixtures/debian-13.policy"
  archive 500 "https://outside.invalid/node_$1.x nodistro/main amd64 Packages" \
    "o=Outside,a=nodistro,n=nodistro,l=Outside,c=main,b=amd64"
  printf '%s\n' "Pinned packages:" "${@:2}"
}
debian_13_outside 18 "     nodejs -> 18.20.8-1outside1 with priority 990" \
  >"$fixtures/debian-13-outside-18.policy"
debian_13_outside 22 >"$fixtures/debian-13-outside-22.policy"
{
  cat "$fixtures/debian-13.policy"
  printf '%s\n' "Pinned packages:" "     nodejs -> 20.19.2+dfsg-1 with priority -1"
} >"$fixtures/debian-13-pinned.policy"
printf '%b' "$files" >"$fixtures/no-lists.policy"
# The lines of `apt-cache policy nodejs`: installed, candidate, then the version table.
versions() {
  printf 'nodejs:\n  Installed: %s\n  Candidate: %s\n  Version table:\n' "$1" "$2"
  printf '%s\n' "${@:3}"
}
debian_12=("     18.20.4+dfsg-1~deb12u3 500"
  "        500 http://archive.invalid/debian-security bookworm-security/main amd64 Packages"
  "     18.20.4+dfsg-1~deb12u2 500"
  "        500 http://archive.invalid/debian bookworm/main amd64 Packages")
versions "(none)" 18.20.4+dfsg-1~deb12u3 "${debian_12[@]}" >"$fixtures/debian-12.nodejs"
outside=20.20.2-1outside1
versions $outside $outside " *** $outside 500" \
  "        500 https://outside.invalid/node_20.x nodistro/main amd64 Packages" \
  "        100 /var/lib/dpkg/status" "${debian_12[@]}" >"$fixtures/debian-12-outside.nodejs"
trixie="        500 http://archive.invalid/debian trixie/main amd64 Packages"
versions "(none)" 20.19.2+dfsg-1 "     20.19.2+dfsg-1 500" "$trixie" >"$fixtures/debian-13.nodejs"
versions "(none)" 18.20.8-1outside1 "     20.19.2+dfsg-1 500" "$trixie" \
  "     18.20.8-1outside1 990" \
  "        500 https://outside.invalid/node_18.x nodistro/main amd64 Packages" \
  >"$fixtures/debian-13-outside-18.nodejs"
versions "(none)" 22.22.0-1outside1 "     22.22.0-1outside1 500" \
  "        500 https://outside.invalid/node_22.x nodistro/main amd64 Packages" \
  "     20.19.2+dfsg-1 500" "$trixie" >"$fixtures/debian-13-outside-22.nodejs"
versions "(none)" "(none)" "     20.19.2+dfsg-1 -1" "$trixie" >"$fixtures/debian-13-pinned.nodejs"
# apt-cache knows no package it has no list for.
: >"$fixtures/no-lists.nodejs"
# What a bare `apt-get install nodejs` brings: apt's candidate, or its failure.
while IFS="|" read -r release candidate; do
  echo "$candidate" >"$fixtures/$release.candidate"
done <<CASES
debian-12|link $old_node/node
debian-12-outside|link $real_node
debian-13|link $real_node
debian-13-outside-18|link $old_node/node
debian-13-outside-22|fail Unable to correct problems, you have held broken packages.
debian-13-pinned|fail Package 'nodejs' has no installation candidate
no-lists|fail Unable to locate package nodejs
CASES
failing=$work/node-fails
mkdir -p "$failing"
printf '#!/bin/sh\necho v22.12.0\nexit 3\n' >"$failing/node"
chmod +x "$failing/node"
debian_13=nodejs=20.19.2+dfsg-1
# The last field, what setup must say (several texts joined by &&), may hold the separator.
while IFS=";" read -r what path release update lost rc asked said; do
  cp "$fixtures/$release.policy" "$stand_in/policy"
  cp "$fixtures/$release.nodejs" "$stand_in/policy-nodejs"
  cp "$fixtures/$release.candidate" "$stand_in/candidate"
  rm -f "$work/apt.log" "$apt_bin/node" "$stand_in/update-fails"
  [[ $update == fails ]] && touch "$stand_in/update-fails"
  [[ -n $lost ]] && rm -rf "${clone:?}/page/$lost"
  log=$work/setup-$what.log
  status=0
  PATH=$path bounded bash "$clone/scripts/setup" >"$log" 2>&1 || status=$?
  out=$(tr -s '[:space:]' ' ' <"$log")
  [[ $status == "$rc" ]] || { cat "$log" >&2; fail "setup ($what) ended with $status, not $rc"; }
  while [[ -n $said ]]; do
    [[ $out == *"${said%%&&*}"* ]] || fail "setup ($what) did not say \"${said%%&&*}\": $out"
    if [[ $said == *"&&"* ]]; then said=${said#*&&}; else said=; fi
  done
  install=$(grep '^install ' "$work/apt.log" 2>/dev/null)
  if [[ $asked == nothing ]]; then
    [[ -z $install ]] || fail "setup ($what) asked apt to $install"
  else
    [[ " $install " == *" cmake "* ]] || fail "setup ($what) asked apt for no cmake: $install"
    nodejs=without
    [[ " $install " =~ \ (nodejs[^ ]*)\  ]] && nodejs=${BASH_REMATCH[1]}
    [[ " $install " == *" npm "* ]] && nodejs+=" npm"
    [[ $nodejs == "$asked" ]] || fail "setup ($what) asked apt for $nodejs, not $asked: $install"
  fi
  [[ -z $lost || -f $clone/page/$lost/package.json ]] || fail "setup ($what) left out $lost"
done <<CASES
in-range;$stand_in:$apt_bin:$PATH;debian-12;;node_modules/react-dom;0;without;$installing
none-debian-12;$stand_in:$apt_bin:$no_node;debian-12;;;1;nothing;found no node on PATH. Debian 12's nodejs is 18.20
old-debian-12;$stand_in:$old_node:$apt_bin:$PATH;debian-12-outside;;;1;nothing;$needed (engines in page/package.json) as the node on PATH, which npm runs on; found Node.js 18.20.4
none-debian-13;$stand_in:$apt_bin:$no_node;debian-13;;;0;$debian_13 npm;
old-debian-13;$stand_in:$old_node:$apt_bin:$PATH;debian-13;;;1;$debian_13 npm;found Node.js 18.20.4&&Debian's nodejs 20.19.2+dfsg-1 is now installed, as $apt_bin/node, but $old_node/node comes first on PATH
outside-18-pinned-above;$stand_in:$apt_bin:$no_node;debian-13-outside-18;;;0;$debian_13 npm;
outside-22-same-priority;$stand_in:$apt_bin:$no_node;debian-13-outside-22;;;0;$debian_13 npm;
debian-pinned-away;$stand_in:$apt_bin:$no_node;debian-13-pinned;;;1;nothing;$needed (engines in page/package.json) as the node on PATH, which npm runs on; found no node on PATH
update-fails-no-lists;$stand_in:$apt_bin:$no_node;no-lists;fails;;1;nothing;Some index files failed to download&&$needed (engines in page/package.json) as the node on PATH, which npm runs on; found no node on PATH&&could not update its package lists
update-fails-debian-13;$stand_in:$apt_bin:$no_node;debian-13;fails;;0;$debian_13 npm;Some index files failed to download
node-sleeps;$stand_in:$sleepy:$apt_bin:$PATH;debian-12;;;1;nothing;$sleepy/node did not answer --version within 5 seconds
node-fails;$stand_in:$failing:$apt_bin:$PATH;debian-12;;;1;nothing;$failing/node --version failed (exit status 3)
CASES

# The page's suites wait for the lock while another tree installs the packages: here a holder
# of the lock empties node_modules for a few seconds, as npm ci does, and each suite, started
# meanwhile, must pass.
tests_tree=$work/tests-tree
cmake -S "$clone" -B "$tests_tree" -G Ninja -DBUILD_TESTING=ON >"$work/tests-tree.log" 2>&1 ||
  { tail -n 40 "$work/tests-tree.log" >&2; fail "configuring the tests of the copy failed"; }
modules=$clone/page/node_modules
for test in page_lint page_unit; do
  rm -f "$work/emptied"
  flock "$clone/page/package-lock.json" sh -c \
    'mv "$1" "$1.away" && touch "$2" && sleep 4; mv "$1.away" "$1"' sh "$modules" "$work/emptied" &
  holder=$!
  while [[ ! -e $work/emptied ]] && kill -0 "$holder" 2>/dev/null; do sleep 0.1; done
  [[ -e $work/emptied ]] || fail "the stand-in install did not take the lock"
  log=$work/$test.log
  build_step ctest --test-dir "$tests_tree" -R "^$test\$" --output-on-failure
  wait "$holder" || fail "the stand-in install failed"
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
