#!/bin/sh
# Installs the Debian packages that building, running and testing Voltrix need, when any is missing.
# Uses apt-get as root, or through sudo without a password; says clearly what to do when neither works.
set -eu

PACKAGES="cmake g++ make pkg-config qt6-base-dev libpulse-dev libxkbcommon-dev libxkbcommon-x11-dev pulseaudio
pulseaudio-utils xvfb xauth xdotool
imagemagick sox libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libxcb1-dev libxcb-shm0-dev desktop-file-utils dpkg-dev file
lintian appstream help2man debhelper devscripts debootstrap ccache dbus x11-utils x11-xkb-utils x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy openbox kwin-x11
mutter xfwm4 gdb
pipewire pipewire-pulse wireplumber
qt6-wayland weston sway grim wtype
at-spi2-core libatspi2.0-dev orca speech-dispatcher"

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
else
    echo "Voltrix needs these Debian packages, which are not installed:$missing" >&2
    echo "Install them as root:  apt-get install$missing" >&2
    exit 1
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
