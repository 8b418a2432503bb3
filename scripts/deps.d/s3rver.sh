#!/usr/bin/env bash
# Installs the S3-compatible test server of the uploader's tests from its lock
# file, only when node_modules is missing or older than the lock file.
set -euo pipefail
dir="$(cd "$(dirname "$0")/../../tools/s3rver" && pwd)"
stamp="$dir/node_modules/.installed-lock.sha256"
want="$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] \
   && [ -f "$dir/node_modules/@20minutes/s3rver/lib/cli.js" ]; then
  exit 0
fi
echo "Installing the S3 test server (npm ci in tools/s3rver)"
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
echo "$want" > "$stamp"
