#!/usr/bin/env bash
# Installs every distribution package that building, running and testing Harbex needs.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
    g++ libc6-dev libstdc++-12-dev lld cmake ninja-build ccache pkg-config git clang-format clang-tidy
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
    qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libgl-dev fonts-inter fonts-material-design-icons-iconfont
    fonts-noto-color-emoji
    xvfb xauth procps lsof openbox python3
    libxcb1-dev libxcb-shm0-dev libxcb-composite0-dev libxcb-res0-dev libxcb-randr0-dev libfontconfig-dev libsystemd-dev
    dbus-daemon xterm xdotool x11-utils x11-xserver-utils
    at-spi2-core libglib2.0-bin
    libsqlite3-dev nlohmann-json3-dev libsimdjson-dev libplist-dev libjemalloc-dev
    libcurl4-openssl-dev
    libfmt-dev libicu-dev libutf8proc-dev
    libsystemd-dev dbus-daemon libcanberra-dev libcanberra-pulse sound-theme-freedesktop
    libwayland-dev wayland-protocols plasma-wayland-protocols libxkbcommon-dev xwayland
    sway grim foot adwaita-icon-theme
)

# scripts/fuzz.sh builds with clang and links libFuzzer; scripts/sanitize.sh
# builds with clang too and sums up its run with Python.
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang libclang-rt-dev)
elif [ "${1:-}" = "--sanitize" ]; then
    packages+=(clang libclang-rt-dev python3)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
else
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
