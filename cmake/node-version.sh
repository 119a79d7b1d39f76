#!/usr/bin/env bash
# The Node.js the page's tools run on: npm starts the `node` first on PATH, and Vite, its
# bundler and the React plug-in need the versions page/package.json names under "engines".
# Configure, the package rule, the page build and scripts/setup all ask here, so that each
# stops with one message rather than deep inside Vite. It is bash, not CMake, because
# scripts/setup asks before it has installed anything, cmake included.
#
#   node-version.sh <page folder>          checks the node on PATH; says why not and exits 1
#   node-version.sh <page folder> <X.Y.Z>  exits 0 when that version is in the range, 1 if not
set -euo pipefail
page=$1

# Read by its lines, as nothing that parses JSON may be installed yet.
range=$(sed -n '/^ *"engines": *{/,/}/s/^ *"node": *"\([^"]*\)".*$/\1/p' "$page/package.json")
if [[ -z $range ]]; then
  echo "node-version.sh: found no engines.node in $page/package.json" >&2
  exit 2
fi

# Whether X.Y.Z $1 is at least X.Y.Z $2.
at_least() {
  local -a have want
  local i
  IFS=. read -ra have <<<"$1"
  IFS=. read -ra want <<<"$2"
  for i in 0 1 2; do
    ((10#${have[i]} == 10#${want[i]})) || return $((10#${have[i]} < 10#${want[i]}))
  done
}

# Whether X.Y.Z $1 is in the range, in the two forms it uses: ^X.Y.Z (X.Y.Z or later of
# major X) and >=X.Y.Z, joined by ||.
fits() {
  local version=$1 alternative
  local number='([0-9]+)\.[0-9]+\.[0-9]+'
  while read -r alternative; do
    if [[ $alternative =~ ^\^($number)$ ]]; then
      [[ ${version%%.*} == "${BASH_REMATCH[2]}" ]] && at_least "$version" "${BASH_REMATCH[1]}" &&
        return 0
    elif [[ $alternative =~ ^\>=($number)$ ]]; then
      at_least "$version" "${BASH_REMATCH[1]}" && return 0
    else
      echo "engines.node in page/package.json: \"$alternative\" is not of the form ^X.Y.Z or" \
        ">=X.Y.Z that this check reads" >&2
      exit 2
    fi
  done < <(sed 's/ *|| */\n/g' <<<"$range")
  return 1
}

if (($# > 1)); then
  [[ $2 =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] && fits "$2"
  exit
fi

needs="The page build needs Node.js $range (engines in page/package.json) as the node on PATH, which npm runs on"
where="Debian 12's nodejs is 18.20; Debian 13's nodejs, or a current 20 or 22 from outside Debian's archive, will do."
# Only PATH, as /usr/bin/env searches it for npm; a node in a system folder off PATH is not
# the one npm gets.
if ! node=$(type -P node); then
  echo "$needs; found no node on PATH. $where" >&2
  exit 1
fi
# Bounded, as a node that never answers would hold up every step that asks here. KILL, sent
# to timeout's whole process group, also ends what a wrapper script started, which would
# otherwise hold the output open, and cannot be ignored.
limit=5
status=0
found=$(timeout --signal=KILL "$limit" "$node" --version 2>/dev/null) || status=$?
if ((status == 124 || status == 137)); then
  echo "$needs; $node did not answer --version within $limit seconds. $where" >&2
  exit 1
fi
# What node printed, for a message: control characters (a carriage return, say) and
# backslashes written as escapes, so that they cannot garble the line; only its start.
shown=
for ((i = 0; i < ${#found} && i < 100; i++)); do
  c=${found:i:1}
  case $c in
    \\) shown+='\\' ;;
    $'\r') shown+='\r' ;;
    $'\n') shown+='\n' ;;
    $'\t') shown+='\t' ;;
    [[:cntrl:]]) printf -v c '\\x%02x' "'$c" && shown+=$c ;;
    *) shown+=$c ;;
  esac
done
((${#found} <= 100)) || shown+=...
if ((status != 0)); then
  echo "$needs; $node --version failed (exit status $status), printing \"$shown\". $where" >&2
  exit 1
fi
found=${found#v}
if [[ ! $found =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "$needs; $node --version answered \"$shown\". $where" >&2
  exit 1
fi
if ! fits "$found"; then
  echo "$needs; found Node.js $found at $node. $where" >&2
  exit 1
fi
