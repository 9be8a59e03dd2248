#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds this package with EDK II's own build (GCC5, IA32) against Debian's EDK II source:
#   scripts/edk2-build.sh [-n THREADS] [-b RELEASE|DEBUG]
# The image lands in build/edk2/ws/Build/LogKelPkg/<TARGET>_GCC5/IA32/LogKelEventPei.efi.
set -euo pipefail
cd "$(dirname "$0")/.."
threads=$(nproc); target=RELEASE
while getopts "n:b:" opt; do
  case $opt in n) threads=$OPTARG ;; b) target=$OPTARG ;; *) exit 2 ;; esac
done
env_file=$(scripts/edk2-setup.sh)
# shellcheck disable=SC1090
. "$env_file"
start=$(date +%s%N)
build -p LogKelPkg/LogKelPkg.dsc -a IA32 -t GCC5 -b "$target" -n "$threads" -q >"$WORKSPACE/package-$target.log" 2>&1 ||
  { grep -E "error|Error" "$WORKSPACE/package-$target.log" | head -40 >&2; exit 1; }
ms=$((($(date +%s%N) - start) / 1000000))
printf 'edk2-build: LogKelPkg %s built in %d.%03d s with %s threads: %s\n' "$target" $((ms / 1000)) $((ms % 1000)) "$threads" "$WORKSPACE/Build/LogKelPkg/${target}_GCC5/IA32/LogKelEventPei.efi" >&2
