#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Installs what the project needs from Debian's packages. Idempotent and quick when all is present.
set -euo pipefail
packages=(
  cmake make g++ gcc g++-multilib gcc-multilib clang lld llvm clang-format googletest
  libcli11-dev libtomlplusplus-dev nlohmann-json3-dev
  libpng-dev:i386 zlib1g-dev:i386 libclang-rt-14-dev libunicorn-dev:i386 libcapstone-dev:i386
  console-setup-linux qemu-system-x86 ovmf-ia32 uefitool-cli python3 liblzma-dev
  dpkg-dev uuid-dev nasm acpica-tools gdb python3-antlr4
  sigrok-cli gtkwave xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then $sudo dpkg --add-architecture i386; fi
echo "setup: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
