#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds this package with EDK II's own build (IA32) against Debian's EDK II source, or against the tree
# that EDK2_TREE names (scripts/edk2-setup.sh):
#   [EDK2_TREE=PATH] scripts/edk2-build.sh [-n THREADS] [-b RELEASE|DEBUG|NOOPT]... [-t TOOLCHAIN]
# -b may be repeated (or given a comma-separated list); RELEASE alone by default. Each target's image lands
# in <workspace>/Build/LogKelPkg/<TARGET>_<TOOLCHAIN>/IA32/LogKelEventPei.efi (TOOLCHAIN: GCC5, or GCC on a
# tree without GCC5, unless -t names another); the output ends with their paths, one line each, in order.
set -euo pipefail
# A relative EDK2_TREE is the caller's, not the project root's.
[ -z "${EDK2_TREE:-}" ] || { EDK2_TREE=$(cd "$EDK2_TREE" && pwd); export EDK2_TREE; }
cd "$(dirname "$0")/.."
threads=$(nproc); targets=(); toolchain=""
while getopts "n:b:t:" opt; do
  case $opt in
    n) threads=$OPTARG ;;
    b) IFS=, read -ra more <<<"$OPTARG"; targets+=("${more[@]}") ;;
    t) toolchain=$OPTARG ;;
    *) exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(RELEASE)
env_file=$(scripts/edk2-setup.sh)
# shellcheck disable=SC1090
. "$env_file"
toolchain=${toolchain:-$LOGKEL_EDK2_TOOLCHAIN}
images=()
for target in "${targets[@]}"; do
  case $target in RELEASE | DEBUG | NOOPT) ;; *) echo "edk2-build: unknown target $target" >&2; exit 2 ;; esac
  log="$WORKSPACE/package-$target.log"
  [ "$toolchain" = "$LOGKEL_EDK2_TOOLCHAIN" ] || log="$WORKSPACE/package-${target}_$toolchain.log"
  start=$(date +%s%N)
  build -p LogKelPkg/LogKelPkg.dsc -a IA32 -t "$toolchain" -b "$target" -n "$threads" -q >"$log" 2>&1 ||
    { grep -E "error|Error" "$log" | head -40 >&2; exit 1; }
  ms=$((($(date +%s%N) - start) / 1000000))
  images+=("$WORKSPACE/Build/LogKelPkg/${target}_$toolchain/IA32/LogKelEventPei.efi")
  printf 'edk2-build: LogKelPkg %s built in %d.%03d s with %s threads (%s, %s)\n' "$target" $((ms / 1000)) \
    $((ms % 1000)) "$threads" "$toolchain" "$LOGKEL_EDK2_SRC" >&2
done
printf '%s\n' "${images[@]}"
