#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# Builds the LogKel OVMF (LogKelOvmfIa32X64.dsc: PEI in IA32, DXE in X64) with EDK II's build in a
# workspace of its own, and prints the flash image and the time the build took. Debian's EDK II, or the
# tree EDK2_TREE names (scripts/edk2-setup.sh).
#   [EDK2_TREE=PATH] Integration/Ovmf/Edk2/build.sh [-n THREADS] [-b RELEASE|DEBUG] [-w WORKSPACE]
# Then: python3 Integration/Ovmf/ovmf_run.py --firmware edk2 --edk2-fd <the printed OVMF_CODE.fd>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
threads=$(nproc)
target=RELEASE
ws=
usage() { sed -n '3,7p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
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

env_file=$("$root/scripts/edk2-setup.sh")
# shellcheck disable=SC1090
. "$(dirname "$env_file")/edk2.vars"
src=$LOGKEL_EDK2_SRC
tag=$LOGKEL_EDK2_TOOLCHAIN
# The project root as EDK II reaches it: a path without blanks (scripts/edk2-setup.sh).
root=$LOGKEL_EDK2_ROOT
[ -n "$ws" ] || ws=$(dirname "$env_file")/ws-ovmf
mkdir -p "$ws"
ws=$(cd "$ws" && pwd)
if printf %s "$ws" | LC_ALL=C grep -q '[^A-Za-z0-9._/+-]'; then
  echo "build.sh: EDK II's build takes no blanks or other special characters in the workspace path: $ws" >&2
  exit 2
fi
# The package and this platform come from the project root on PACKAGES_PATH; a link an older build left
# would shadow the package folder.
[ -L "$ws/LogKelPkg" ] && rm -f "$ws/LogKelPkg"

start=$(date +%s%N)
export WORKSPACE=$ws PACKAGES_PATH=$src:$ws:$root EDK_TOOLS_PATH=$src/BaseTools CONF_PATH=$ws/Conf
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

python3 "$here/derive_fdf.py" "$src/OvmfPkg/OvmfPkgIa32X64.fdf" "$ws/LogKelOvmfIa32X64.fdf"
log=$ws/build-$target.log
# No shell (Debian's tree builds it only with secure boot) and, where OVMF's DSC can leave it out, no network
# stack: the run ends in PEI. (2022.11's OvmfPkgIa32X64.dsc has no NETWORK_ENABLE and sets NetworkPkg's
# PCDs unconditionally.)
defines=(-D BUILD_SHELL=FALSE)
grep -q 'NETWORK_ENABLE' "$src/OvmfPkg/OvmfPkgIa32X64.dsc" && defines+=(-D NETWORK_ENABLE=FALSE)
if ! build -p "$root/Integration/Ovmf/Edk2/LogKelOvmfIa32X64.dsc" -a IA32 -a X64 -t "$tag" -b "$target" \
    -n "$threads" "${defines[@]}" >"$log" 2>&1; then
  grep -v '^"' "$log" | grep -E "error:|: error |Error [0-9]" | head -20 >&2 || true
  tail -15 "$log" >&2
  echo "build.sh: EDK II build failed (log: $log)" >&2
  exit 1
fi
ms=$((($(date +%s%N) - start) / 1000000))
fv=$ws/Build/LogKelOvmfIa32X64/${target}_$tag/FV
printf 'build.sh: %s built with -n %s in %d.%01d s (%s, %s)\n' "$target" "$threads" $((ms / 1000)) $((ms % 1000 / 100)) \
  "$tag" "$src"
printf 'build.sh: %s (%d bytes), %s\n' "$fv/OVMF_CODE.fd" "$(stat -c %s "$fv/OVMF_CODE.fd")" "$fv/OVMF_VARS.fd"
