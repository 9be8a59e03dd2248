#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds this package with EDK II's own build (IA32) against Debian's EDK II source:
#   scripts/edk2-build.sh [-n THREADS] [-b RELEASE|DEBUG] [-t GCC5|CLANGPDB|...]
# The image lands in build/edk2/ws/Build/LogKelPkg/<TARGET>_<TOOLCHAIN>/IA32/LogKelEventPei.efi (GCC5 unless -t).
set -euo pipefail
cd "$(dirname "$0")/.."
threads=$(nproc); target=RELEASE; toolchain=GCC5
while getopts "n:b:t:" opt; do
  case $opt in n) threads=$OPTARG ;; b) target=$OPTARG ;; t) toolchain=$OPTARG ;; *) exit 2 ;; esac
done
env_file=$(scripts/edk2-setup.sh)
# shellcheck disable=SC1090
. "$env_file"
start=$(date +%s%N)
log="$WORKSPACE/package-$target.log"
[ "$toolchain" = GCC5 ] || log="$WORKSPACE/package-${target}_$toolchain.log"
build -p LogKelPkg/LogKelPkg.dsc -a IA32 -t "$toolchain" -b "$target" -n "$threads" -q >"$log" 2>&1 ||
  { grep -E "error|Error" "$log" | head -40 >&2; exit 1; }
ms=$((($(date +%s%N) - start) / 1000000))
printf 'edk2-build: LogKelPkg %s %s built in %d.%03d s with %s threads: %s\n' "$target" "$toolchain" $((ms / 1000)) $((ms % 1000)) "$threads" "$WORKSPACE/Build/LogKelPkg/${target}_$toolchain/IA32/LogKelEventPei.efi" >&2
