#!/usr/bin/env bash
# Installs the Debian packages of deps.txt that are not installed yet: every untagged line, and
# the lines tagged with one of the words given (`tools/install-deps.sh web`). As root with
# apt-get, else through sudo; otherwise prints the command and stops.
set -euo pipefail
list="$(dirname "$0")/../deps.txt"
wanted=" $* "
missing=()
while read -r pkg tag _; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    [[ -n "$tag" && "$wanted" != *" $tag "* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done < "$list"
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing missing packages: ${missing[*]}"
cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
else
    echo "Cannot install packages without root. Run this, then try again:" >&2
    echo "  sudo apt-get update && sudo ${cmd[*]}" >&2
    exit 1
fi
