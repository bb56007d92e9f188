#!/usr/bin/env bash
# The Debian package of this build, as an integrator meets it: made by CPack, checked by lintian,
# installed with apt-get, its three programs run from /usr/bin, then purged, leaving nothing.
# Usage: check_package.sh BUILD_DIR WORK_DIR VERSION TEST_DATA_DIR PREVIEW_DATA_DIR
# It installs into /usr, so it needs root; otherwise, or when a printchannel package is already
# installed (not ours to remove), it exits 77: skipped.
set -euo pipefail
build=$1 work=$2 version=$3 data=$4 preview_data=$5

fail() {
    echo "check_package: $*" >&2
    exit 1
}
skip() {
    echo "check_package: skipped: $*"
    exit 77
}
status_of() {
    dpkg-query -W -f='${db:Status-Status}' printchannel 2>/dev/null || echo not-installed
}
# Waits for the package database when another apt-get or dpkg holds it.
apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"
}

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
[ "$(status_of)" = not-installed ] || skip "a printchannel package is installed here already"

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/printchannel_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6webenginequick6 libcups2 libstdc++6 qml6-module-qtwebengine; do
    [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian reports errors"; }
cat "$work/lintian.log"

# Every file of the package, with / in place of its leading ./
mapfile -t files < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' |
                     grep -v '^$')

apt install --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "apt-get install failed"; }
trap 'apt purge printchannel >/dev/null 2>&1 || true' EXIT

for program in printchannel printchannel-cli printchannel-preview; do
    [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is not installed"
    zcat "/usr/share/man/man1/$program.1.gz" | grep -q '^\.SH DESCRIPTION' ||
        fail "no manual page for $program"
done
[ -f /usr/share/printchannel/autostart/printchannel.desktop ] || fail "no autostart entry"
[ -f /usr/share/doc/printchannel/copyright ] || fail "no copyright file"

# As a terminal over SSH runs them: no display.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${no_display[@]}" /usr/bin/printchannel --version)
[ "$out" = "PrintChannel $version" ] || fail "printchannel --version says '$out'"
/usr/bin/printchannel-cli compose "$data/delivery.json" >"$work/delivery.bin"
cmp "$work/delivery.bin" "$data/delivery.bin" || fail "printchannel-cli composed other bytes"
"${no_display[@]}" QT_QPA_PLATFORM=offscreen /usr/bin/printchannel-preview --text \
    "$data/delivery.json" >"$work/delivery.txt"
diff "$preview_data/delivery.txt" "$work/delivery.txt" || fail "printchannel-preview shows another text"

apt purge printchannel >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge failed"; }
trap - EXIT
[ "$(status_of)" = not-installed ] || fail "after the purge the package is '$(status_of)'"
left=()
for path in "${files[@]}"; do
    # Folders that other packages share (/usr/bin, /usr/share/man/man1, ...) stay.
    if [ -e "$path" ] && ! [ -d "$path" ]; then
        left+=("$path")
    fi
done
for folder in /usr/share/printchannel /usr/share/doc/printchannel; do
    if [ -e "$folder" ]; then
        left+=("$folder")
    fi
done
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
echo "check_package: $deb installs, runs and purges cleanly"
