#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR, checks the desktop entry, metadata, icons and man
# page, then runs the installed binary headless with the checkout hidden from it (a private
# mount namespace lays an empty folder over the source tree) and compares its trace with the
# build's own run of the same script. Exit 77 (skipped) where no mount namespace can be made.
set -euo pipefail
build=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

if ! unshare -m true 2>/dev/null; then
    echo "install test: cannot make a mount namespace here (needs root); skipped"
    exit 77
fi

DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr >"$tmp/install.log" \
    || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
root=$tmp/stage/usr
id=org.rangeday.RangeDay

[[ -x $root/bin/rangeday ]] || fail "no bin/rangeday"
[[ -f $root/share/rangeday/build.json ]] || fail "no content under share/rangeday"
desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop entry invalid"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >"$tmp/as.log" \
    || { cat "$tmp/as.log" >&2; fail "metadata invalid"; }
[[ -s $root/share/icons/hicolor/scalable/apps/$id.svg ]] || fail "no scalable icon"
for size in 16 24 32 48 64 128 256 512; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
    [[ -s $png ]] || fail "no ${size}px icon"
    # Width and height sit big-endian at bytes 16..23 of a PNG's header.
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [[ $dims == "${size}x${size}" ]] || fail "${size}px icon is $dims"
done
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man6/rangeday.6" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man page: $warnings"

"$build/rangeday" --headless --scene AK47 --script "$src/content/scripts/ak47.txt" \
    --settings "$tmp/ref-settings.json" --events "$tmp/ref.jsonl" >/dev/null
unshare -m sh -c 'mount -t tmpfs none "$1" && exec "$2/bin/rangeday" --headless --scene AK47 \
    --script "$2/share/rangeday/scripts/ak47.txt" --settings "$3/inst-settings.json" \
    --events "$3/inst.jsonl"' sh "$src" "$root" "$tmp" >/dev/null \
    || fail "the installed binary failed with the checkout out of reach"
cmp -s "$tmp/ref.jsonl" "$tmp/inst.jsonl" || fail "installed run's trace differs from the build's"
echo "install test: installed, validated, and ran from the prefix alone"
