#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# All tests: EDK II's own build of the package; every preset built, the host suites under both host
# presets (among them EDK II's image on the emulated CPU, against the linked module, every scenario), a fuzz
# smoke run, the image checks and QEMU boots of both images (CMake's and EDK II's); the
# module under the packaged OVMF firmware's PEI core, with either image; and an OVMF that EDK II builds
# with the module inside, whose own status code handler must print what the simulator decodes.
#   [EDK2_TREE=PATH] scripts/test.sh
# EDK2_TREE: every EDK II step on an integrator's own EDK II tree instead of Debian's 2022.11
# (scripts/edk2-setup.sh).
set -euo pipefail
# A relative EDK2_TREE is the caller's, not the project root's.
[ -z "${EDK2_TREE:-}" ] || { EDK2_TREE=$(cd "$EDK2_TREE" && pwd); export EDK2_TREE; }
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=${LOGKEL_JOBS:-$(nproc)}  # LOGKEL_JOBS: fewer on a shared machine
# Each step's wall time, printed at the end.
steps=(); step_start=$(date +%s); step_name=""
step() {
  local now; now=$(date +%s)
  [ -n "$step_name" ] && steps+=("$(printf '%5d s  %s' $((now - step_start)) "$step_name")")
  step_start=$now; step_name=$*
  echo "== $* ($(date +%T))" >&2
}

step "EDK II: BaseTools and the package, built by EDK II${EDK2_TREE:+ from $EDK2_TREE} (DEBUG, NOOPT, RELEASE)"
# Every target builds; RELEASE, the last path printed, is the image the tests and runs below take.
edk2_image=$(scripts/edk2-build.sh -n "$jobs" -b DEBUG,NOOPT,RELEASE | tail -n 1)
# Which tree the tests and the OVMF runs below take (ovmf_run.py reads it too).
LOGKEL_EDK2_VARS=$(dirname "$(scripts/edk2-setup.sh)")/edk2.vars
export LOGKEL_EDK2_VARS
step "EDK II: the package with CLANGPDB"
scripts/edk2-build.sh -n "$jobs" -t CLANGPDB >/dev/null

for preset in host host-asan ia32; do
  step "build $preset"
  extra=(-DLOGKEL_EDK2_VARS="$LOGKEL_EDK2_VARS" -DLOGKEL_EDK2_IMAGE_FOR_TESTS="$edk2_image")
  [ "$preset" = ia32 ] && extra+=(-DLOGKEL_EDK2_IMAGE="$edk2_image")
  cmake --preset "$preset" "${extra[@]}" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
done
step "test host (with the package checks against EDK II)"
ctest --preset host -j"$jobs"
step "binary mode: every built-in scenario on EDK II's image, on the emulated CPU"
build/host/Simulator/logkel-sim run --all --image "$edk2_image" >/dev/null
step "test host-asan"
ctest --preset host-asan -j"$jobs" -LE edk2
step "fuzz (each target briefly from its seeds, clang with ASan and UBSan)"
Fuzz/run.sh smoke
step "test ia32 (image checks and QEMU boots of both images, the gdb recipe on QEMU)"
timeout 900 ctest --test-dir build/ia32/Image --output-on-failure -j2
cmake --build --preset ia32 --target image-report
cmake --build --preset ia32 --target image-compare
step "test OVMF (the packaged firmware's PEI core), with the CMake image and with EDK II's"
timeout 300 python3 Integration/Ovmf/ovmf_run.py --ia32-build build/ia32 --simulator build/host/Simulator/logkel-sim
timeout 300 python3 Integration/Ovmf/ovmf_run.py --ia32-build build/ia32 --simulator build/host/Simulator/logkel-sim \
  --module-efi "$edk2_image"
# A status name the simulator's table has: both runs take it from the simulator's plan.
timeout 120 python3 Integration/Ovmf/ovmf_run.py --ia32-build build/ia32 --simulator build/host/Simulator/logkel-sim \
  --scenario Tests/Integration/Ovmf/warn-status.toml --work build/ia32/ovmf-run-warn
step "EDK II: an OVMF with the module inside, and EDK II's own status code handler's output"
Integration/Ovmf/Edk2/build.sh -n "$jobs"
timeout 300 python3 Integration/Ovmf/ovmf_run.py --firmware edk2 --simulator build/host/Simulator/logkel-sim
timeout 120 python3 Integration/Ovmf/ovmf_run.py --firmware edk2 --simulator build/host/Simulator/logkel-sim \
  --scenario Tests/Integration/Ovmf/file-scenario.toml --scenario Tests/Integration/Ovmf/warn-status.toml
step "done"
printf '%s\n' "${steps[@]}" >&2
