# Copies a checkout as a fresh clone would have it; sourced by the install and embed tests.
#   copy_checkout <checkout> <destination> [<build dir to leave out>]
# The copy holds the files git tracks or would track (new but not ignored), as they are in
# the working tree: no build tree, page output or npm packages come along.
copy_checkout() {
  local src=$1 dest=$2 skip=${3:-}
  local rel_skip=
  [[ -n $skip ]] && rel_skip=$(realpath -m --relative-to="$src" "$skip")
  mkdir -p "$dest"
  (
    cd "$src"
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do
        [[ -e $f && ( -z $rel_skip || $f != "$rel_skip"/* ) ]] && printf '%s\0' "$f"
      done |
      tar --null -T - -cf -
  ) | tar -C "$dest" -xf -
  [[ -f $dest/CMakeLists.txt ]]
}
