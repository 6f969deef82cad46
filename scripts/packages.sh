# Sourced by the build scripts: installs the Debian packages a step needs
# when they are missing. Usage: ensure_packages PKG...
ensure_packages() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing Debian packages:$missing"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q >/dev/null
  # shellcheck disable=SC2086
  $sudo apt-get install -y -q --no-install-recommends $missing >/dev/null
}

# What every build needs.
QUORLIN_BUILD_PACKAGES="cmake ninja-build g++ pkg-config"
# The test suite: GoogleTest, clang with its sanitizer and fuzzer runtimes,
# the Windows cross compiler and wine, and the namespace tools.
QUORLIN_TEST_PACKAGES="$QUORLIN_BUILD_PACKAGES googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev \
  g++-mingw-w64-x86-64 wine wine64 iproute2 util-linux"
# The Windows installer.
QUORLIN_INSTALLER_PACKAGES="$QUORLIN_BUILD_PACKAGES g++-mingw-w64-x86-64 nsis"
# The checks of Quorlin.exe under wine on a virtual display, and the installer.
QUORLIN_TEST_PACKAGES="$QUORLIN_TEST_PACKAGES xvfb nsis"
