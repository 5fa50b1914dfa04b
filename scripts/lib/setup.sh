# Shared set-up for the scripts: installs missing Debian packages and knows the source tree.
# Sourced, not run.

CLMB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CLMB_JOBS=$(nproc 2>/dev/null || echo 2)

# Packages that building and running the program needs.
CLMB_RUN_PACKAGES=(cmake make g++ opencl-headers ocl-icd-opencl-dev pocl-opencl-icd clinfo)

# Installs whichever of the given Debian packages are missing. As root it runs apt-get itself,
# otherwise through sudo when sudo works without a prompt; failing both it prints the exact
# command to run and stops. On systems without dpkg it assumes the tools are already there.
clmb_ensure_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "Not a Debian system: make sure an OpenCL loader, headers, a platform and CMake are installed." >&2
    return 0
  fi
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo)
    else
      echo "Missing packages: ${missing[*]}" >&2
      echo "Install them with:" >&2
      echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}
