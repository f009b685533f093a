#!/usr/bin/env bash
# Makes doc/balance-page.png, the README's picture of the balance page: the
# sample character's page (samples/demo-char, -g -a -e at 0.8, a dry run on
# a copy), made with the date fixed and shot by Chromium headless.
# Usage: doc/screenshot.sh [HITSCALE] (default: build-dev/tool/hitscale)
set -euo pipefail
cd "$(dirname "$0")/.."
hitscale=$(realpath "${1:-build-dev/tool/hitscale}")
out="$PWD/doc/balance-page.png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r samples/demo-char "$work/demo-char"
(cd "$work/demo-char" && SOURCE_DATE_EPOCH=1767225600 "$hitscale" -g -a -e -n -p page.html demo.def 0.8 >/dev/null)
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
mkdir "$work/profile"
chromium --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
  --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" --hide-scrollbars --window-size=1100,1500 \
  --screenshot="$out" "file://$work/demo-char/page.html" >/dev/null 2>&1
file "$out" 2>/dev/null || ls -l "$out"
