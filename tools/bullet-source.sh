#!/usr/bin/env bash
# Fetches Debian's source package of the rigid-body library and unpacks it, Debian's patches
# applied, into a cache folder for the WebAssembly build of the debris world (`make wasm-core`).
#
#   tools/bullet-source.sh [FOLDER]     (default build/third-party/bullet-3.24)
#
# Does nothing when FOLDER already holds this version. The native build links Debian's binary
# package built from these same sources, so the version is the one pinned here; a different
# libbullet-dev on this machine is an error, since the two builds would no longer match.
#
# apt gets a deb-src entry of its own through its options, with its own lists and cache, so the
# machine's sources and package cache stay as they are. It checks the .dsc against the archive's
# signed index, and dpkg-source checks the tarballs against the .dsc. `dpkg-source -x` rather
# than unpacking the orig tarball by hand: it applies debian/patches exactly as the binary
# package's build did.
set -euo pipefail
cd "$(dirname "$0")/.."

version=3.24+dfsg-2
dest=${1:-build/third-party/bullet-3.24}
stamp="$dest/.debian-version"
work=build/third-party/apt
log="$work/log"

fail() {
    echo "bullet-source: $*" >&2
    exit 1
}

[[ -f "$stamp" && "$(cat "$stamp")" == "$version" ]] && exit 0

installed=$(dpkg-query -W -f='${db:Status-Status} ${source:Version}' libbullet-dev 2>/dev/null || true)
if [[ "$installed" == installed\ * && "${installed#installed }" != "$version" ]]; then
    fail "libbullet-dev ${installed#installed } is installed but the WebAssembly build uses $version; change version= in $0 to match"
fi
for tool in apt-get dpkg-source xz; do
    command -v "$tool" >/dev/null || fail "needs $tool (tools/install-deps.sh web installs it)"
done

# The archive of this release, and its keyring, as the machine's own sources name them.
sources=/etc/apt/sources.list.d/debian.sources
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -r "$sources" && -n "$suite" ]] || fail "cannot find the Debian archive: no $sources or no release name in /etc/os-release"
read -r uri keyring < <(awk -v suite="$suite" '
    /^[[:space:]]*$/ { if (found && uri != "" && key != "") { print uri, key; exit } found = 0; uri = ""; key = ""; next }
    $1 == "URIs:" { uri = $2 }
    $1 == "Signed-By:" { key = $2 }
    $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
    END { if (found && uri != "" && key != "") print uri, key }' "$sources") ||
    fail "$sources names no archive with a keyring for $suite"
[[ -f "$keyring" ]] || fail "the keyring $keyring named in $sources does not exist"

rm -rf "$work"
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
cat >"$work/parts/source.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: $keyring
EOF
here=$(pwd)
apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$here/$work/parts"
    -o "Dir::State::Lists=$here/$work/lists" -o "Dir::Cache=$here/$work/cache")
# Root downloads as the unprivileged _apt user, which cannot write into this folder.
[[ $(id -u) -eq 0 ]] && apt+=(-o APT::Sandbox::User=root)

"${apt[@]}" --error-on=any update >"$log" 2>&1 || fail "cannot read the source index of $uri $suite (see $log)"
(cd "$work/download" && "${apt[@]}" source --download-only "bullet=$version") >>"$log" 2>&1 ||
    fail "cannot download the source package bullet $version from $uri (see $log)"

# Unpacked beside the destination first, so an interrupted run leaves no half a tree behind.
rm -rf "$dest.partial"
mkdir -p "$(dirname "$dest")"
dpkg-source --no-copy -x "$work/download/bullet_$version.dsc" "$dest.partial" >>"$log" 2>&1 ||
    fail "cannot unpack bullet_$version.dsc (see $log)"
echo "$version" >"$dest.partial/.debian-version"
rm -rf "$dest"
mv "$dest.partial" "$dest"
# The archive's index (20 MB) is not needed again; the package's files stay beside the log.
rm -rf "$work/lists" "$work/cache"
echo "bullet-source: bullet $version unpacked into $dest"
