#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where missing.
set -euo pipefail
# python3-neo: a test reads the exported ABF files with another reader.
# parallel: a test runs a series through GNU parallel.
# python3-pandas: a test reads the series table with pandas.read_csv.
# rsync: a test runs the guide's ssh recipe, whose file transfers use it.
# pybind11-dev python3-dev python3-numpy: the Python module and its tests.
# xvfb xdotool: a test presses real keys into the window on an X server of its own.
packages=(build-essential cmake qt6-base-dev qt6-svg-dev libgl1-mesa-dev libgtest-dev libbenchmark-dev
  python3-neo parallel python3-pandas rsync
  pybind11-dev python3-dev python3-numpy xvfb xdotool)
# The Windows build (tools/test-windows.sh): the cross compiler, Wine to run
# its programs, GoogleTest's sources to build for it.
packages+=(g++-mingw-w64-x86-64-posix wine64 googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
