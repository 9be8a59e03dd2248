#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds this package with EDK II's own build (IA32) against Debian's EDK II source, or against the tree
# that EDK2_TREE names (scripts/edk2-setup.sh):
#   [EDK2_TREE=PATH] scripts/edk2-build.sh [-n THREADS] [-b RELEASE|DEBUG|NOOPT] [-t TOOLCHAIN]
# The image lands in <workspace>/Build/LogKelPkg/<TARGET>_<TOOLCHAIN>/IA32/LogKelEventPei.efi (TOOLCHAIN:
# GCC5, or GCC on a tree without GCC5, unless -t names another); the last line of the output is its path.
set -euo pipefail
cd "$(dirname "$0")/.."
threads=$(nproc); target=RELEASE; toolchain=""
while getopts "n:b:t:" opt; do
  case $opt in n) threads=$OPTARG ;; b) target=$OPTARG ;; t) toolchain=$OPTARG ;; *) exit 2 ;; esac
done
env_file=$(scripts/edk2-setup.sh)
# shellcheck disable=SC1090
. "$env_file"
toolchain=${toolchain:-$LOGKEL_EDK2_TOOLCHAIN}
start=$(date +%s%N)
log="$WORKSPACE/package-$target.log"
[ "$toolchain" = "$LOGKEL_EDK2_TOOLCHAIN" ] || log="$WORKSPACE/package-${target}_$toolchain.log"
build -p LogKelPkg/LogKelPkg.dsc -a IA32 -t "$toolchain" -b "$target" -n "$threads" -q >"$log" 2>&1 ||
  { grep -E "error|Error" "$log" | head -40 >&2; exit 1; }
ms=$((($(date +%s%N) - start) / 1000000))
image=$WORKSPACE/Build/LogKelPkg/${target}_$toolchain/IA32/LogKelEventPei.efi
printf 'edk2-build: LogKelPkg %s built in %d.%03d s with %s threads (%s, %s)\n' "$target" $((ms / 1000)) $((ms % 1000)) "$threads" "$toolchain" "$LOGKEL_EDK2_SRC" >&2
echo "$image"
