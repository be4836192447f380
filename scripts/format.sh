#!/usr/bin/env bash
# Formats the tracked C and C++ sources with clang-format and the tree's .clang-format.
#   format.sh            rewrites the files that differ
#   format.sh --check    changes nothing; lists the files that differ and fails if there are any
# CLANG_FORMAT names another clang-format; the style is settled for clang-format 14 (Debian 12's),
# and other versions break some lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
clang_format="${CLANG_FORMAT:-clang-format}"
command -v "$clang_format" >/dev/null || {
  echo "$clang_format not found (scripts/install-deps.sh --test installs it)" >&2
  exit 2
}

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp')
[ ${#files[@]} -gt 0 ] || exit 0
if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$clang_format" -i --style=file
  exit 0
fi

# One line per file that differs, in a stable order.
differing="$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$(nproc)" sh -c '"$0" --style=file "$1" | cmp -s - "$1" || printf "%s\n" "$1"' \
    "$clang_format" | LC_ALL=C sort)"
if [ -n "$differing" ]; then
  echo "not formatted as .clang-format says (scripts/format.sh fixes them):" >&2
  sed "s/^/  /" <<<"$differing" >&2
  exit 1
fi
