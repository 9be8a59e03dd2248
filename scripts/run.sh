#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# The main job: build the simulator and run its default scenario (extra arguments go to logkel-sim).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host --target logkel-sim -j"$(nproc)" >/dev/null
exec build/host/Simulator/logkel-sim "$@"
