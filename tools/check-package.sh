#!/usr/bin/env bash
# Installs the Debian package on a clean Debian 12 made from Debian's packages
# alone and tries it there: apt must resolve every dependency from the
# package's own declarations, the batch command must run a generated
# recording through extraction and phase analysis, and the program must start
# under xvfb-run showing the traces of a recording named on its command line.
#
# Usage: tools/check-package.sh [tarvenholt_VERSION_amd64.deb]
# Without a package it builds one as the README's "Install" section does, in
# build/pkg. Needs root and Debian's mirror; installs mmdebstrap, xvfb and
# imagemagick here when missing. The clean system is made once into
# build/pkgcheck/bookworm.tar and unpacked afresh for every run; the
# screenshot is build/pkgcheck/tarvenholt.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/pkgcheck"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
security="${DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}"

# Runs a command in the clean system at $rootfs, with private mounts that go
# when the last process in it ends. Leading NAME=VALUE words set its environment.
run_inside() {
  unshare --mount --fork bash -c '
    set -e
    r="$1"; shift
    mount --rbind /dev "$r/dev"
    mount -t proc proc "$r/proc"
    mount -t sysfs sys "$r/sys"
    mkdir -p "$r/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$r/tmp/.X11-unix"
    exec chroot "$r" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
  ' run "$rootfs" "$@"
}

# Second half, under xvfb-run (the script calls itself): the display is this
# machine's, the program runs inside the clean system with nothing but the
# package and what it declared.
if [ "${1:-}" = "--window" ]; then
  rootfs="$2"
  shot="$3"
  cp "$XAUTHORITY" "$rootfs/root/check/xauth"
  run_inside DISPLAY="$DISPLAY" XAUTHORITY=/root/check/xauth bash -c '
    cd /root/check
    tarvenholt /root/check/demo.abf >window.log 2>&1 &
    echo $! >window.pid'
  sleep "${WAIT:-10}"
  pid="$(cat "$rootfs/root/check/window.pid")"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "tarvenholt ended early:"
    cat "$rootfs/root/check/window.log"
    exit 1
  fi
  import -window root "$shot"
  kill "$pid"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: needs root (chroot and mounts)" >&2
  exit 2
fi
need=()
command -v mmdebstrap >/dev/null || need+=(mmdebstrap)
command -v xvfb-run >/dev/null || need+=(xvfb xauth)
command -v import >/dev/null || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

mkdir -p "$work"
if [ $# -ge 1 ]; then
  deb="$(realpath "$1")"
else
  echo "== building the package (build/pkg)"
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$root" -B "$root/build/pkg" -DCMAKE_BUILD_TYPE=Release -DTARV_BENCH=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
  cmake --build "$root/build/pkg" -j"$jobs" --target tarvenholt tarvenholt-batch tarv-gen \
        tarv_python_core >/dev/null
  (cd "$root/build/pkg" && cpack -G DEB >/dev/null)
  deb="$(ls -t "$root"/build/pkg/tarvenholt_*_amd64.deb | head -n 1)"
fi
echo "== package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends Recommends | sed 's/^/   /'

# The clean system: Debian 12 from Debian's mirror only (with its updates and
# security suites, which the build machine's libraries come from too).
base="$work/bookworm.tar"
if [ ! -f "$base" ]; then
  echo "== making a clean Debian 12 (mmdebstrap, variant apt)"
  mmdebstrap --quiet --variant=apt --components=main bookworm "$base.part.tar" \
    "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
    "deb $security bookworm-security main"
  mv "$base.part.tar" "$base"
fi
rootfs="$work/rootfs"
rm -rf "$rootfs"
mkdir -p "$rootfs"
tar -C "$rootfs" -xf "$base"
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
mkdir -p "$rootfs/root/check"
cp "$deb" "$rootfs/root/check/"
sed -e "s|@DATADIR@|/root/check|g" "$root/tools/demo/Kelvoro.ini.in" > "$rootfs/root/check/Kelvoro.ini"

cat > "$rootfs/root/check/inside.sh" <<'EOF'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd /root/check
apt-get update -qq
echo "== apt-get install ./$(ls tarvenholt_*.deb) (without recommended packages)"
apt-get install -y --no-install-recommends ./tarvenholt_*.deb >apt.log 2>&1 || {
  cat apt.log; exit 1; }
echo "   $(grep -c '^Setting up' apt.log) packages set up, tarvenholt among them:"
grep '^Setting up tarvenholt' apt.log | sed 's/^/   /'
for f in /usr/bin/tarvenholt /usr/bin/tarvenholt-batch /usr/bin/tarv-gen \
         /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so; do
  if ldd "$f" | grep -q 'not found'; then
    echo "libraries of $f not found:"; ldd "$f" | grep 'not found'; exit 1
  fi
done
test -f /usr/share/tarvenholt/guide/index.html
test -f /usr/share/applications/tarvenholt.desktop
test -f /usr/share/icons/hicolor/scalable/apps/tarvenholt.svg

echo "== tarvenholt-batch --help"
tarvenholt-batch --help >help.txt
head -n 3 help.txt | sed 's/^/   /'
grep -q -- '--settings' help.txt

echo "== a generated recording through the batch command"
mkdir -p out
tarv-gen --channels 4 --duration 60 --seed 7 --comment "clean system check" --out demo.abf >/dev/null
tarvenholt-batch --settings Kelvoro.ini --save-dir out --phase PD --suspicious skip demo.abf \
  >batch.log 2>&1 || { cat batch.log; exit 1; }
ls out | sed 's/^/   /'
ls out/*.spk.txt >/dev/null
test -s out/demo.abf.0.000-60.000.sta.txt
test -s out/demo.abf.0.000-60.000.res.txt
grep -m 1 'Bursts Detected' out/demo.abf.0.000-60.000.sta.txt | sed 's/^ */   /'

echo "== the Python module: the same recording, the same statistics"
python3 - <<'PY'
import tarvenholt as tv
rec = tv.open("demo.abf")
ph = rec.phase("PD", suspicious="skip", settings="Kelvoro.ini")
line = "Bursts Detected: %d" % ph.statistics["PD"]["bursts"]
assert line in open("out/demo.abf.0.000-60.000.sta.txt").read(), line
print("   %s, %s" % (rec, line))
PY
EOF
run_inside bash /root/check/inside.sh

echo "== tarvenholt demo.abf under xvfb-run"
shot="$work/tarvenholt.png"
rm -f "$shot"
xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --window "$rootfs" "$shot"
test -s "$shot"
sed 's/^/   /' "$rootfs/root/check/window.log"
echo "   screenshot: $shot"
echo "package check passed"
