#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds the LogKel OVMF (LogKelOvmfIa32.dsc) with EDK II's build in a workspace of its own, and prints the
# flash image and the time the build took.
#   Integration/Ovmf/Edk2/build.sh [-n THREADS] [-b RELEASE|DEBUG] [-w WORKSPACE]
# Then: python3 Integration/Ovmf/ovmf_run.py --firmware edk2 --edk2-fd <the printed OVMF_CODE.fd>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
threads=8
target=RELEASE
ws=$root/build/edk2/ws-ovmf
usage() { sed -n '3,6p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while getopts "n:b:w:h" opt; do
  case $opt in
    n) threads=$OPTARG ;;
    b) target=$OPTARG ;;
    w) ws=$OPTARG ;;
    *) usage ;;
  esac
done
[[ $threads =~ ^[1-9][0-9]*$ ]] || { echo "build.sh: -n takes a thread count" >&2; exit 2; }
case $target in RELEASE | DEBUG) ;; *) echo "build.sh: -b takes RELEASE or DEBUG" >&2; exit 2 ;; esac

"$root/scripts/edk2-setup.sh" >/dev/null
src=$root/build/edk2/src
mkdir -p "$ws"
ws=$(cd "$ws" && pwd)
ln -sfn "$root" "$ws/LogKelPkg"

start=$(date +%s%N)
export WORKSPACE=$ws PACKAGES_PATH=$src:$ws EDK_TOOLS_PATH=$src/BaseTools CONF_PATH=$ws/Conf
mkdir -p "$CONF_PATH"
# edksetup.sh reads unset variables, takes the caller's arguments as its own and must be sourced from the
# EDK II tree: a function without arguments, with set +u.
edksetup() {
  set +u
  cd "$src" && . ./edksetup.sh >/dev/null
  set -u
}
edksetup
cd "$ws"

python3 "$here/derive_fdf.py" "$src/OvmfPkg/OvmfPkgIa32.fdf" "$ws/LogKelOvmfIa32.fdf"
log=$ws/build-$target.log
if ! build -p LogKelPkg/Integration/Ovmf/Edk2/LogKelOvmfIa32.dsc -a IA32 -t GCC5 -b "$target" -n "$threads" \
    -D BUILD_SHELL=FALSE >"$log" 2>&1; then
  grep -v '^"' "$log" | grep -E "error:|: error |Error [0-9]" | head -20 >&2 || true
  tail -15 "$log" >&2
  echo "build.sh: EDK II build failed (log: $log)" >&2
  exit 1
fi
ms=$((($(date +%s%N) - start) / 1000000))
fv=$ws/Build/LogKelOvmfIa32/${target}_GCC5/FV
printf 'build.sh: %s built with -n %s in %d.%01d s\n' "$target" "$threads" $((ms / 1000)) $((ms % 1000 / 100))
printf 'build.sh: %s (%d bytes), %s\n' "$fv/OVMF_CODE.fd" "$(stat -c %s "$fv/OVMF_CODE.fd")" "$fv/OVMF_VARS.fd"
