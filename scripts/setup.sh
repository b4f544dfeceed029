#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing;
# packages named as arguments too (scripts/fuzz.sh adds clang's).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  libsqlite3-dev unixodbc-dev odbc-postgresql postgresql libpq-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qtkeychain-qt6-dev
  fonts-noto-cjk fonts-arphic-gbsn00lp xvfb xauth openbox xdotool
  poppler-utils
  fusefat dosfstools
  iproute2
  locales
  qt6-translations-l10n breeze-icon-theme libqt6svg6 libx11-dev
  "$@"
)
# The locale a mill's server is installed in: the tests' server cluster is made in it.
make_locale() {
  locale -a 2>/dev/null | grep -qix 'zh_CN.utf8' && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Making the locale zh_CN.UTF-8 ..."
  $sudo sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
}
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  make_locale
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Updating the package lists ..."
$sudo apt-get update -qq
# Each package as it is fetched, unpacked and set up.
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
make_locale
