#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause-Patent
# The main job: build the simulator and run its default scenario (extra arguments go to logkel-sim).
# logkel-sim runs in the caller's folder, so the paths it is given (a scenario file, --trace) are the caller's.
# LOGKEL_JOBS: fewer build jobs than the machine's processors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(
  cd "$root"
  scripts/setup.sh
  cmake --preset host >/dev/null
  cmake --build --preset host --target logkel-sim -j"${LOGKEL_JOBS:-$(nproc)}" >/dev/null
)
exec "$root/build/host/Simulator/logkel-sim" "$@"
