#!/usr/bin/env bash
# Checks that mediahost installs and runs from a clean prefix and from its Debian package,
# both from the package build (preset "package": no tests, no benchmarks, so neither
# GoogleTest nor cpp-httplib):
#   - cmake --install into a new prefix; the desktop entry passes desktop-file-validate, the
#     AppStream metainfo passes appstreamcli validate, the icon is there;
#   - the installed program runs: --version, --export-opml and --import-opml without a
#     display, and --demo --screenshot off screen (the demo podcast from the prefix);
#   - cpack -G DEB makes a package whose contents are the install's and whose dependencies
#     apt can satisfy; the program unpacked from it runs.
# With --install-package the package is also installed with apt, started and removed again
# (this changes the machine for the time of the check; run it as root or through sudo).
#
# Usage: bash scripts/check-install.sh [--install-package]
# Configures and builds the preset "package" first (in build-package/).
set -euo pipefail

cd "$(dirname "$0")/.."
install_package=0
[ "${1:-}" = "--install-package" ] && install_package=1

build=build-package
cmake --preset package >/dev/null
cmake --build --preset package -j8 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
app_id=org.mediahost.MediaHost

fail() { echo "check-install: $*" >&2; exit 1; }

# The package build looked for none of the test and benchmark libraries.
if grep -Eq '^(GTest_DIR|benchmark_DIR):PATH=/' "$build/CMakeCache.txt"; then
  fail "the package build configured the tests or the benchmarks"
fi
[ -e "$build/tests" ] && fail "the package build has a tests folder"

echo "== cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "bin/mediahost" "lib/mediahost/libpodcastpanel.so.0" "share/applications/$app_id.desktop" \
         "share/icons/hicolor/scalable/apps/$app_id.svg" "share/metainfo/$app_id.metainfo.xml" \
         "share/mediahost/demo/feed.xml"; do
  [ -e "$prefix/$f" ] || fail "missing after install: $f"
done
ldd "$prefix/bin/mediahost" | grep -q httplib && fail "the installed program links cpp-httplib"
desktop-file-validate "$prefix/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml"

# Runs an installed program with a data and a configuration folder of its own.
run_installed() {
  local program=$1; shift
  local home="$work/home-$RANDOM"
  mkdir -p "$home"
  env -u DISPLAY -u WAYLAND_DISPLAY MEDIAHOST_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    MEDIAHOST_DEMO_PORT=$((20000 + RANDOM % 20000)) "$program" "$@"
}

check_program() {
  local program=$1
  "$program" --version | grep -q '^mediahost ' || fail "$program --version"
  local home="$work/lists-$RANDOM"
  mkdir -p "$home"
  printf '<opml version="2.0"><body><outline type="rss" text="A" xmlUrl="https://a.example/feed.xml"/></body></opml>' \
    > "$home/in.opml"
  env -u DISPLAY -u WAYLAND_DISPLAY MEDIAHOST_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    "$program" --import-opml "$home/in.opml" >/dev/null || fail "$program --import-opml"
  env -u DISPLAY -u WAYLAND_DISPLAY MEDIAHOST_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    "$program" --export-opml "$home/out.opml" >/dev/null || fail "$program --export-opml"
  grep -q 'xmlUrl="https://a.example/feed.xml"' "$home/out.opml" || fail "the exported list lacks the imported feed"
  QT_QPA_PLATFORM=offscreen run_installed "$program" --demo --screenshot "$home/shot.png" \
    || fail "$program --demo --screenshot"
  [ -s "$home/shot.png" ] || fail "no screenshot from $program"
}

echo "== the installed program runs"
check_program "$prefix/bin/mediahost"

echo "== cpack -G DEB"
rm -f "$build"/mediahost_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack -G DEB"
deb=$(ls "$build"/mediahost_*.deb)
contents=$(dpkg-deb -c "$deb")
grep -q "./usr/bin/mediahost$" <<<"$contents" || fail "the package lacks /usr/bin/mediahost"
grep -q "./usr/share/applications/$app_id.desktop$" <<<"$contents" || fail "the package lacks the desktop entry"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q libqt6widgets6 <<<"$depends" || fail "the package names no Qt dependency"
grep -q httplib <<<"$depends" && fail "the package depends on cpp-httplib"
apt-get install --simulate -qq "$(realpath "$deb")" >/dev/null || fail "apt cannot satisfy the package's dependencies"
unpacked="$work/unpacked"
dpkg-deb -x "$deb" "$unpacked"
echo "== the program unpacked from the package runs"
check_program "$unpacked/usr/bin/mediahost"

if [ "$install_package" = 1 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "== apt install $deb"
  $SUDO apt-get install -y -qq "$(realpath "$deb")" >/dev/null
  check_program /usr/bin/mediahost
  $SUDO apt-get purge -y -qq mediahost >/dev/null
fi
echo "check-install: all checks passed ($deb)"
