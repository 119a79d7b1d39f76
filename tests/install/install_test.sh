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
# for the nodejs and npm it judged (over fake apt roots that the real apt reads); the page's
# suites wait while another tree installs the packages.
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
# still open), which the check gives up on by itself, and one whose answer ends in a carriage
# return, which is shown as an escape.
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
carriage_return=$work/node-carriage-return
mkdir -p "$carriage_return"
printf '#!/bin/sh\nprintf "v22.12.0\\r\\n"\n' >"$carriage_return/node"
chmod +x "$carriage_return/node"
# Ends what never ends by itself, so that a check that waits on a node without limit fails
# here rather than holding up the test.
bounded() { timeout --signal=KILL 300 "$@"; }
# PATH's programs but node and npm, the first of each name, as links in one folder; npm alone
# in another.
no_node=$work/no-node
npm_only=$work/npm-only
mkdir -p "$no_node" "$npm_only"
IFS=: read -ra path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  # ln leaves a name that is already there as it is, says so and goes on.
  find "$dir" -maxdepth 1 -mindepth 1 -xtype f -executable \
    ! \( -name node -o -name nodejs -o -name npm -o -name npx \) -print0 2>/dev/null |
    xargs -0 -r ln -s -t "$no_node" 2>/dev/null
done
ln -s "$(command -v npm)" "$npm_only/npm" || fail "no npm on PATH"
# Each row configures a tree of its own, so they run side by side.
configure_row() {
  local what=$1 path=$2 said=$3 out
  out=$(cd "$clone" && PATH=$path bounded "$cmake" -S . -B "$work/configure-$what" -G Ninja \
    -DBUILD_TESTING=OFF 2>&1) && fail "configure accepted $what"
  # CMake breaks its messages into lines.
  out=$(tr -s '[:space:]' ' ' <<<"$out")
  [[ $out == *"$needed"* && $out == *"$said"* ]] ||
    fail "configure with $what did not say \"$needed\" and \"$said\": ${out: -600}"
}
pids=()
while IFS="|" read -r what path said; do
  configure_row "$what" "$path" "$said" &
  pids+=($!)
done <<CASES
node-18|$old_node:$PATH|18.20.4
no-node|$npm_only:$no_node|no node on PATH
sleeps|$sleepy:$PATH|$sleepy/node did not answer --version within 5 seconds
carriage-return|$carriage_return:$PATH|$carriage_return/node --version answered "v22.12.0\\r".
CASES
for pid in "${pids[@]}"; do wait "$pid" || fail "configure rows failed (see above)"; done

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
# Runs `cmake --build <tree> $*` in both build trees at once, each with its output in its own
# log; the steps below take both trees together, so that neither waits on the other.
build_both() {
  local tree pid failed=
  local -a pids=()
  for tree in "$clone/build" "$second"; do
    log=$work/${tree##*/}.log build_step cmake --build "$tree" "$@" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [[ -z $failed ]] || fail "cmake --build $* failed (see above)"
}
before=$(listing)
build_both --target clean
build_both --parallel "$(nproc)"
after=$(listing)
[[ $after == "$before" ]] ||
  fail "clean and build changed the checkout: $(diff <(echo "$before") <(echo "$after") | head -n 20)"
for tree in "$clone/build" "$second"; do
  ! grep -q "$installing" "$work/${tree##*/}.log" ||
    fail "the build in ${tree##*/} installed the packages again"
done
# The page built again to the same files, then a build that has nothing left to do: it prints
# no more than the generator's own lines (Ninja's check of the globbed folders and "no work to
# do", Make's "Built target").
touch "$clone/page/src/main.tsx"
build_both --parallel "$(nproc)"
build_both --parallel "$(nproc)"
idle='^(\[0/[0-9]+\] Re-checking globbed directories\.\.\.|ninja: no work to do\.|\[ *[0-9]+%\] Built target .*)$'
for tree in "$clone/build" "$second"; do
  work_done=$(grep -Ev "$idle" "$work/${tree##*/}.log")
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
# installed again. So does npm's own record of the install, lost.
binding=$(cd "$clone/page" && ls -d node_modules/@rolldown/binding-* | head -n 1)
[[ -n $binding ]] || fail "npm installed no build of rolldown for this platform"
while IFS="|" read -r folder tree; do
  rm -rf "${clone:?}/page/$folder"
  log=$work/lost-${folder//\//-}.log
  build_step cmake --build "$tree" --parallel "$(nproc)"
  grep -q "$installing.*$folder is missing" "$log" ||
    fail "the build in ${tree##*/} did not install again for a lost $folder"
  [[ -f $clone/page/$folder/package.json || -f $clone/page/$folder ]] ||
    fail "the install in ${tree##*/} left out $folder"
done <<CASES
node_modules/vite|$clone/build
node_modules/three|$second
$binding|$second
node_modules/.package-lock.json|$clone/build
CASES

# scripts/setup decides about the Node.js before it asks apt for anything. It runs over a fake
# apt root of its own for each row, which the real apt-cache reads and the real `apt-get -s`
# resolves: the package lists, release files and pins of the archives the row names, and a
# dpkg status with what the row has installed. Stand-ins: apt-get (the call written down, the
# list update failing where a row says so, an install simulated by the real apt-get and then
# carried out in the fake root: dpkg's status, a node that answers with the version apt chose,
# the real npm), and dpkg-query, which reads nodejs, npm and cmake from the fake root and the
# rest from this machine. With a node on PATH in range and npm beside it, nodejs and npm stay
# out of the list; with Debian's nodejs in range and no npm, Debian's npm is asked for; with
# another node, setup stops, naming npm. Without a node in range, Debian's own nodejs and npm
# are asked for by their versions where that nodejs is in range (Debian 13, its security
# update, Debian 12's backports pinned up), whatever apt's candidate (a nodejs from outside
# Debian's archive pinned above it, or a newer one at the same priority, or one whose origin
# only begins with "Debian"), and the node checked again, which names Debian's where another
# comes first on PATH. Setup stops before apt installs anything, with the build's words and
# its own, where Debian's nodejs is not in range (Debian 12, a nodejs from outside installed or
# not, its backports at their default priority), or pinned away, or its npm is, or a newer
# nodejs is installed, which apt would not go down from. A failed list update leaves the
# decision to the lists apt has, or, with none, ends with the build's words as well as apt's.
# A node that never answers --version, or that fails, is no node in range. No row ends in a
# CMake error. A lost package folder is installed again.
stand_in=$work/apt-stand-in
mkdir -p "$stand_in"
real_npm=$(command -v npm) || fail "no npm on PATH"
cat >"$stand_in/dpkg-query" <<'SH'
#!/bin/bash
for package; do :; done
case $package in
  nodejs | npm | cmake) exec /usr/bin/dpkg-query --admindir="$FAKE_ROOT/var/lib/dpkg" "$@" ;;
esac
exec /usr/bin/dpkg-query "$@"
SH
printf '#!/bin/sh\nexec "$@"\n' >"$stand_in/sudo"
cat >"$stand_in/apt-get" <<SH
#!/bin/bash
echo "\$*" >>"\$FAKE_ROOT/apt.log"
case " \$* " in
  *" update "*)
    [[ -e \$FAKE_ROOT/update-fails ]] || exit 0
    echo "E: Failed to fetch http://archive.invalid/debian/dists/trixie/InRelease" >&2
    echo "E: Some index files failed to download. They have been ignored." >&2
    exit 100 ;;
esac
out=\$(/usr/bin/apt-get -s "\$@") || exit
while read -r package version; do
  "$stand_in/installed" "\$package" "\$version"
done < <(sed -nE 's/^Inst ([^ ]+) (\[[^]]*\] )?\(([^ ]+) .*/\1 \3/p' <<<"\$out")
SH
# Package $1 at version $2 installed into the fake root $FAKE_ROOT: its stanza in dpkg's
# status, and what of it the rows run, in its usr/bin: a node that answers --version as that
# version of Node.js and otherwise is the real one, or the real npm.
cat >"$stand_in/installed" <<SH
#!/bin/bash
status=\$FAKE_ROOT/var/lib/dpkg/status
awk -v package="\$1" 'BEGIN { RS = ""; ORS = "\n\n" } \$2 != package' "\$status" >"\$status.new"
printf 'Package: %s\nStatus: install ok installed\nMaintainer: M <m@invalid>\n' "\$1" >>"\$status.new"
printf 'Architecture: amd64\nVersion: %s\nDescription: d\n\n' "\$2" >>"\$status.new"
mv "\$status.new" "\$status"
bin=\$FAKE_ROOT/usr/bin
case \$1 in
  nodejs)
    [[ \$2 =~ ^([0-9]+:)?([0-9]+\.[0-9]+\.[0-9]+) ]]
    printf '#!/bin/sh\ncase \$1 in --version | -v) echo v%s && exit 0 ;; esac\nexec %s "\$@"\n' \
      "\${BASH_REMATCH[2]}" "$real_node" >"\$bin/node"
    chmod +x "\$bin/node"
    printf '/.\n%s\n' "\$bin/node" >"\$FAKE_ROOT/var/lib/dpkg/info/nodejs.list" ;;
  npm) ln -sf "$real_npm" "\$bin/npm" ;;
esac
SH
chmod +x "$stand_in"/*
# Each archive a row may name: its line in sources.list, its release file, and the versions
# of nodejs, npm and cmake its package list carries.
while IFS="|" read -r name source release packages; do
  echo "$source|$release|$packages" >"$work/archive-$name"
done <<'ARCHIVES'
debian-12|http://archive.invalid/debian bookworm main|Origin: Debian\nLabel: Debian\nSuite: oldstable\nVersion: 12.11\nCodename: bookworm|nodejs 18.20.4+dfsg-1~deb12u2, npm 9.2.0~ds1-1, cmake 3.25.1-1
debian-12-security|http://archive.invalid/debian-security bookworm-security main|Origin: Debian\nLabel: Debian-Security\nSuite: oldstable-security\nVersion: 12\nCodename: bookworm-security|nodejs 18.20.4+dfsg-1~deb12u3
debian-12-backports|http://archive.invalid/debian bookworm-backports main|Origin: Debian Backports\nLabel: Debian Backports\nSuite: bookworm-backports\nCodename: bookworm-backports\nNotAutomatic: yes\nButAutomaticUpgrades: yes|nodejs 20.19.2+dfsg-1~bpo12+1
debian-13|http://archive.invalid/debian trixie main|Origin: Debian\nLabel: Debian\nSuite: stable\nVersion: 13.1\nCodename: trixie|nodejs 20.19.2+dfsg-1, npm 9.2.0~ds1-3, cmake 3.31.6-2
debian-13-security|http://archive.invalid/debian-security trixie-security main|Origin: Debian\nLabel: Debian-Security\nSuite: stable-security\nVersion: 13\nCodename: trixie-security|nodejs 20.19.2+dfsg-1+deb13u1
outside-18|https://outside.invalid/node_18.x nodistro main|Origin: Outside\nLabel: Outside\nSuite: nodistro\nCodename: nodistro|nodejs 18.20.8-1outside1
outside-20|https://outside.invalid/node_20.x nodistro main|Origin: Outside\nLabel: Outside\nSuite: nodistro\nCodename: nodistro|nodejs 20.20.2-1outside1
outside-22|https://outside.invalid/node_22.x nodistro main|Origin: Outside\nLabel: Outside\nSuite: nodistro\nCodename: nodistro|nodejs 22.22.0-1outside1
unofficial-22|https://unofficial.invalid/node_22.x nodistro main|Origin: Debian Unofficial Node\nLabel: Node\nSuite: nodistro\nCodename: nodistro|nodejs 22.22.0-1outside1
ARCHIVES
# A fake apt root at $1 with the archives named in $2, the pins in $3 (package@origin=priority)
# and the packages installed in $4 (package=version), each list split by spaces.
fake_root() {
  local root=$1 name source release packages entry list package version pin
  mkdir -p "$root"/etc/apt/{apt.conf.d,preferences.d,sources.list.d} "$root/var/lib/apt/lists" \
    "$root"/var/cache/apt/archives/partial "$root"/var/lib/dpkg/{info,updates} "$root/usr/bin"
  : >"$root/var/lib/dpkg/status"
  : >"$root/etc/apt/sources.list"
  cat >"$root/apt.conf" <<CONF
Dir "$root/";
Dir::State::status "$root/var/lib/dpkg/status";
Dir::Etc::Parts "$root/etc/apt/apt.conf.d";
APT::Architecture "amd64";
APT::Architectures { "amd64"; };
Debug::NoLocking "true";
CONF
  for name in $2; do
    IFS="|" read -r source release packages <"$work/archive-$name"
    echo "deb [trusted=yes] $source" >>"$root/etc/apt/sources.list"
    read -r url suite _ <<<"$source"
    # Named as apt names them: the URL without its scheme, "_" as %5f and "/" as "_".
    list=${url#*://}
    list=${list//_/%5f}
    list=$root/var/lib/apt/lists/${list//\//_}_dists_$suite
    printf '%b\nArchitectures: amd64\nComponents: main\n' "$release" >"${list}_Release"
    IFS="," read -ra packages <<<"$packages"
    for entry in "${packages[@]}"; do
      read -r package version <<<"$entry"
      printf 'Package: %s\nVersion: %s\nArchitecture: amd64\nMaintainer: M <m@invalid>\n' \
        "$package" "$version"
      [[ $package == npm ]] && echo "Depends: nodejs (>= 12)"
      printf 'Filename: pool/%s_%s.deb\nSize: 1\nDescription: d\n\n' "$package" "$version"
    done >"${list}_main_binary-amd64_Packages"
  done
  for pin in $3; do
    [[ $pin =~ ^([^@]+)@([^=]+)=(.+)$ ]]
    printf 'Package: %s\nPin: release o=%s\nPin-Priority: %s\n\n' "${BASH_REMATCH[1]}" \
      "${BASH_REMATCH[2]//_/ }" "${BASH_REMATCH[3]}" >>"$root/etc/apt/preferences"
  done
  for entry in $4; do
    FAKE_ROOT=$root "$stand_in/installed" "${entry%%=*}" "${entry#*=}"
  done
}
failing=$work/node-fails
mkdir -p "$failing"
printf '#!/bin/sh\necho v22.12.0\nexit 3\n' >"$failing/node"
chmod +x "$failing/node"
# A node in range that no package installed.
own_node=$work/own-node
mkdir -p "$own_node"
ln -sf "$real_node" "$own_node/node"
debian_13="nodejs=20.19.2+dfsg-1 npm=9.2.0~ds1-3"
# One row: runs setup over its fake root and checks what it asked of apt and what it said.
# The last field, what setup must say (several texts joined by &&), may hold the separator.
setup_row() {
  local what=$1 path=$2 archives=$3 pins=$4 have=$5 update=$6 lost=$7 rc=$8 asked=$9 said=${10}
  local root=$work/apt-$what log=$work/setup-$what.log status=0 out install nodejs word bin
  rm -rf "$root"
  fake_root "$root" "$archives" "$pins" "$have"
  bin=$root/usr/bin
  [[ $update == fails ]] && touch "$root/update-fails"
  [[ -n $lost ]] && rm -rf "${clone:?}/page/$lost"
  PATH=${path//@bin/$bin} FAKE_ROOT=$root APT_CONFIG=$root/apt.conf \
    bounded bash "$clone/scripts/setup" >"$log" 2>&1 || status=$?
  out=$(tr -s '[:space:]' ' ' <"$log")
  [[ $status == "$rc" ]] || { cat "$log" >&2; fail "setup ($what) ended with $status, not $rc"; }
  [[ $out != *"CMake Error"* ]] || fail "setup ($what) ended in CMake's error: $out"
  said=${said//@bin/$bin}
  while [[ -n $said ]]; do
    [[ $out == *"${said%%&&*}"* ]] || fail "setup ($what) did not say \"${said%%&&*}\": $out"
    if [[ $said == *"&&"* ]]; then said=${said#*&&}; else said=; fi
  done
  install=$(grep '^install ' "$root/apt.log" 2>/dev/null)
  if [[ $asked == nothing ]]; then
    [[ -z $install ]] || fail "setup ($what) asked apt to $install"
  else
    [[ " $install " == *" cmake "* ]] || fail "setup ($what) asked apt for no cmake: $install"
    nodejs=
    for word in $install; do
      [[ $word == nodejs* || $word == npm* ]] && nodejs+=" $word"
    done
    nodejs=${nodejs# }
    [[ ${nodejs:-neither} == "$asked" ]] ||
      fail "setup ($what) asked apt for ${nodejs:-neither}, not $asked: $install"
  fi
  [[ -z $lost || -f $clone/page/$lost/package.json ]] || fail "setup ($what) left out $lost"
}
# Rows that lose a package folder run alone; the others, which only read node_modules, side
# by side, as many at a time as there are processors.
pids=()
failed=
while IFS=";" read -r what path archives pins have update lost rc asked said; do
  row=("$what" "$path" "$archives" "$pins" "$have" "$update" "$lost" "$rc" "$asked" "$said")
  while ((${#pids[@]} >= $(nproc))) || [[ -n $lost && ${#pids[@]} -gt 0 ]]; do
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  done
  if [[ -n $lost ]]; then
    setup_row "${row[@]}"
  else
    setup_row "${row[@]}" &
    pids+=($!)
  fi
done <<CASES
in-range;$stand_in:@bin:$PATH;debian-12;;;;node_modules/react-dom;0;neither;$installing
none-debian-12;$stand_in:@bin:$no_node;debian-12 debian-12-security;;;;;1;nothing;found no node on PATH. Debian 12's nodejs is 18.20&&own nodejs is 18.20.4+dfsg-1~deb12u3, which does not satisfy
old-debian-12;$stand_in:$old_node:@bin:$no_node;debian-12 outside-20;;nodejs=20.20.2-1outside1;;;1;nothing;$needed (engines in page/package.json) as the node on PATH, which npm runs on; found Node.js 18.20.4
backports-by-default;$stand_in:@bin:$no_node;debian-12 debian-12-backports;;;;;1;nothing;own nodejs is 18.20.4+dfsg-1~deb12u2, which does not satisfy
backports-pinned-up;$stand_in:@bin:$no_node;debian-12 debian-12-backports;nodejs@Debian_Backports=500;;;;0;nodejs=20.19.2+dfsg-1~bpo12+1 npm=9.2.0~ds1-1;
none-debian-13;$stand_in:@bin:$no_node;debian-13;;;;;0;$debian_13;
security-update-13;$stand_in:@bin:$no_node;debian-13 debian-13-security;;;;;0;nodejs=20.19.2+dfsg-1+deb13u1 npm=9.2.0~ds1-3;
old-debian-13;$stand_in:$old_node:@bin:$no_node;debian-13;;;;;1;$debian_13;found Node.js 18.20.4&&Debian's nodejs 20.19.2+dfsg-1 is now installed, as @bin/node, but $old_node/node comes first on PATH
outside-18-installed;$stand_in:@bin:$no_node;debian-13;;nodejs=18.20.8-1outside1;;;0;$debian_13;
outside-21-installed;$stand_in:@bin:$no_node;debian-13;;nodejs=21.7.3-1outside1;;;1;nothing;found Node.js 21.7.3 at @bin/node&&nodejs 21.7.3-1outside1 is installed, newer than this Debian release's own nodejs 20.19.2+dfsg-1&&--allow-downgrades nodejs=20.19.2+dfsg-1
outside-18-pinned-above;$stand_in:@bin:$no_node;debian-13 outside-18;nodejs@Outside=990;;;;0;$debian_13;
outside-22-same-priority;$stand_in:@bin:$no_node;debian-13 outside-22;;;;;0;$debian_13;
origin-begins-with-debian;$stand_in:@bin:$no_node;debian-13 unofficial-22;;;;;0;$debian_13;
debian-pinned-away;$stand_in:@bin:$no_node;debian-13;nodejs@Debian=-1;;;;1;nothing;$needed (engines in page/package.json) as the node on PATH, which npm runs on; found no node on PATH
outside-installed-debian-pinned-away;$stand_in:@bin:$no_node;debian-13;nodejs@Debian=-1;nodejs=18.20.8-1outside1;;;1;nothing;found Node.js 18.20.8&&apt knows no nodejs from Debian's archive that it may install here either
npm-pinned-away;$stand_in:@bin:$no_node;debian-13;npm@Debian=-1;;;;1;nothing;found no node on PATH&&own nodejs 20.19.2+dfsg-1 needs npm beside it, and apt knows no npm from Debian's archive
debian-node-without-npm;$stand_in:@bin:$no_node;debian-13;;nodejs=20.19.2+dfsg-1;;;0;npm=9.2.0~ds1-3;
debian-node-npm-pinned-away;$stand_in:@bin:$no_node;debian-13;npm@Debian=-1;nodejs=20.19.2+dfsg-1;;;1;nothing;Debian's nodejs, @bin/node, needs npm beside it, and apt knows no npm
outside-node-without-npm;$stand_in:@bin:$no_node;debian-13 outside-22;;nodejs=22.22.0-1outside1;;;1;nothing;@bin/node is a Node.js in range, but there is no npm beside it on PATH, and that node is not Debian's nodejs
own-node-without-npm;$stand_in:$own_node:@bin:$no_node;debian-13;;;;;1;nothing;$own_node/node is a Node.js in range, but there is no npm beside it on PATH
update-fails-no-lists;$stand_in:@bin:$no_node;;;;fails;;1;nothing;Some index files failed to download&&$needed (engines in page/package.json) as the node on PATH, which npm runs on; found no node on PATH&&could not update its package lists
update-fails-debian-13;$stand_in:@bin:$no_node;debian-13;;;fails;;0;$debian_13;Some index files failed to download
node-sleeps;$stand_in:$sleepy:@bin:$PATH;debian-12;;;;;1;nothing;$sleepy/node did not answer --version within 5 seconds
node-fails;$stand_in:$failing:@bin:$PATH;debian-12;;;;;1;nothing;$failing/node --version failed (exit status 3)
CASES
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[[ -z $failed ]] || fail "setup rows failed (see above)"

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
