#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=ON -DVANTREL_BUILD_BENCH=ON \
  -DVANTREL_WARNINGS_AS_ERRORS="${VANTREL_WARNINGS_AS_ERRORS:-OFF}"
cmake --build build
cd build
export QT_QPA_PLATFORM=offscreen
# Benchmarks first, alone on an idle machine and with their output shown: they print the ratios.
# A test without a time of its own gets 600 s: a hang fails instead of stalling the run.
ctest -R '^bench\.' --output-on-failure --verbose --timeout 600
ctest -E '^bench\.' --output-on-failure -j4 --timeout 600

# The Windows build and its tests under Wine; Qt for Windows is built from Debian's source on
# the first run and taken from its cache after that.
cd ..
windows_started=$SECONDS
scripts/build-windows.sh
echo "Windows build: $((SECONDS - windows_started)) s"
cd build-win
ctest --output-on-failure -j4 --timeout 600
