#!/usr/bin/env bash
# The folders of src/ are stacked in floors (CMakeLists.txt): a folder's
# sources see its own headers and those of the floors below, never those
# above. With the include path each floor's sources are compiled with, this
# checks that
#  - every header of a floor opens there, with everything it includes (also
#    the headers no source file of the floor includes, which the build alone
#    would not try);
#  - a header of each folder the floor may not see is not found;
#  - no include in src/ climbs out of its folder with "../", the one way
#    round the floors.
# Usage: check_floors.sh COMPILER SRC_DIR FLOORS_FILE
# FLOORS_FILE: one line per floor: folder, TAB, the folders it sees, TAB, its
# include directories separated by '|'.
set -uo pipefail
cxx=$1
src=$(realpath "$2")
floors=$(realpath "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A quoted include is looked for beside the including file first; the probe
# comes from standard input, so that is the working directory: keep it empty.
cd "$work" || exit 1

failures=0
opened=0
refused=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

# Preprocesses one include line with the flags given; prints the messages.
probe() {
  local header=$1
  shift
  printf '#include "%s"\n' "$header" | "$cxx" -std=c++20 -E -x c++ - -o /dev/null "$@" 2>&1
}

all=$(cut -f1 "$floors" | tr '\n' ' ')
[ "$(wc -l < "$floors")" -ge 2 ] || fail "$floors lists fewer than two floors"

while IFS=$'\t' read -r floor sees dirs; do
  flags=()
  IFS='|' read -ra listed <<< "$dirs"
  for d in "${listed[@]}"; do
    # The system folders are searched anyway; named with -I they would come
    # before the compiler's own and break its #include_next.
    case "$d" in
      '' | /usr/include | /usr/local/include) ;;
      "$src" | "$src/") fail "floor $floor is compiled with all of src/ on its include path" ;;
      *) flags+=("-I$d") ;;
    esac
  done

  for path in "$src/$floor"/*.hpp; do
    [ -e "$path" ] || continue
    header="$floor/$(basename "$path")"
    if out=$(probe "$header" "${flags[@]}"); then
      opened=$((opened + 1))
    else
      fail "$header does not open within floor $floor:"
      printf '%s\n' "$out" | head -5
    fi
  done

  for other in $all; do
    case " $sees " in *" $other "*) continue ;; esac
    first=$(ls "$src/$other"/*.hpp 2> /dev/null | head -1)
    [ -n "$first" ] || continue
    header="$other/$(basename "$first")"
    if out=$(probe "$header" "${flags[@]}"); then
      fail "floor $floor finds $header, which is not below it"
    elif grep -qF "$header" <<< "$out" && grep -qiE 'no such file|file not found' <<< "$out"; then
      refused=$((refused + 1))
    else
      fail "floor $floor: $header failed for another reason than not being found:"
      printf '%s\n' "$out" | head -5
    fi
  done
done < "$floors"

if climbing=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\./' "$src"); then
  fail "includes that climb out of their folder:"
  printf '%s\n' "$climbing"
fi

[ "$opened" -gt 0 ] || fail "no header was opened"
[ "$refused" -gt 0 ] || fail "no floor was refused a header"
echo "$opened headers open in their floors; $refused headers of higher or side folders are not found"
[ "$failures" -eq 0 ]
