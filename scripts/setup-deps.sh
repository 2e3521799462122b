#!/usr/bin/env bash
# Make sure the Debian packages needed to build and test asmgrade are installed.
# Extra package names given as arguments are checked as well.
# Prints nothing when everything is already there.
set -euo pipefail

packages=(cmake g++ make pkg-config libgsl-dev libgtest-dev libisal-dev python3 chromium openmpi-bin libopenmpi-dev "$@")

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for pkg in "${packages[@]}"; do
  if ! is_installed "$pkg"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "sudo apt-get install -y ${missing[*]}"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "Installing missing packages: ${missing[*]}" >&2

lists_present() {
  compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null
}

install_missing() {
  apt-get install -y --no-install-recommends "${missing[@]}"
}

updated=0
if ! lists_present; then
  apt-get update
  updated=1
fi

if ! install_missing; then
  if [ "$updated" -eq 1 ]; then
    echo "apt-get install failed" >&2
    exit 1
  fi
  apt-get update
  install_missing
fi

still_missing=()
for pkg in "${missing[@]}"; do
  is_installed "$pkg" || still_missing+=("$pkg")
done
if [ ${#still_missing[@]} -ne 0 ]; then
  echo "Still missing after install: ${still_missing[*]}" >&2
  exit 1
fi
