#!/usr/bin/env bash
# All tests: every preset built, the host suites under both host presets, a fuzz smoke run, the image
# checks and QEMU boots, and the run under the packaged OVMF firmware.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
for preset in host host-asan ia32; do
  echo "== build $preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
done
for preset in host host-asan; do
  echo "== test $preset" >&2
  ctest --preset "$preset" -j"$jobs"
done
echo "== fuzz (each target briefly from its seeds, clang with ASan and UBSan)" >&2
Fuzz/run.sh smoke
echo "== test ia32 (image check, package files, QEMU boots)" >&2
timeout 900 ctest --test-dir build/ia32/Image --output-on-failure -j2
cmake --build --preset ia32 --target image-report
echo "== test OVMF (the module under the packaged firmware's PEI core on QEMU)" >&2
timeout 300 python3 Integration/Ovmf/ovmf_run.py --ia32-build build/ia32 --simulator build/host/Simulator/logkel-sim
