#!/usr/bin/env bash
# The demo installs the game once, resuming after the cut connection, and a second
# run finds it installed; a package that does not match its MD5 is refused.
set -euo pipefail
demo="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

first="$("$demo" --dir "$dir" --size-mb 2 --speed-kb 1024 --interrupt-at 30)"
echo "$first"
grep -q "connection cut at" <<<"$first"
grep -q "Installed the game 1.0.0" <<<"$first"
cmp "$dir/services/game-1.0.0/data/level1.pak" "$dir/QARTEX Game/data/level1.pak"
[ ! -e "$dir/QARTEX Game/QARTEX_1.0.0.7z" ]

second="$("$demo" --dir "$dir" --size-mb 2 --speed-kb 1024)"
grep -q "installed 1.0.0" <<<"$second"
grep -q "up to date" <<<"$second"

# A damaged package on the service is caught by its MD5 check, and nothing is unpacked.
rm -rf "$dir/QARTEX Game"
printf 'x' | dd of="$dir/services/packages/QARTEX_1.0.0.7z" bs=1 seek=1000 conv=notrunc status=none
if "$demo" --dir "$dir" --size-mb 2 --speed-kb 0 --interrupt-at 0 2>"$dir/err"; then
  echo "a damaged package was installed" >&2
  exit 1
fi
# The refusal names the file, the expected and the found MD5 and both sizes.
expected_md5="$(cat "$dir/services/packages/QARTEX_1.0.0.7z.md5")"
size="$(stat -c %s "$dir/services/packages/QARTEX_1.0.0.7z")"
grep -q "the package $dir/QARTEX Game/QARTEX_1.0.0.7z does not match its MD5: expected $expected_md5 of $size bytes, found [0-9a-f]\{32\} of $size bytes" "$dir/err"
if grep -q "found $expected_md5" "$dir/err"; then
  echo "the damaged package was reported with the expected MD5" >&2
  exit 1
fi
[ ! -e "$dir/QARTEX Game/QARTEX_config.ini" ]
