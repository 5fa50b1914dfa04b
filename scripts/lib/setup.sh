# Shared set-up for the scripts: installs missing Debian packages and knows the source tree.
# Sourced, not run.

CLMB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Parallel jobs for builds and tests; set CLMB_JOBS to share a machine.
CLMB_JOBS=${CLMB_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Packages that building and running the program needs.
CLMB_RUN_PACKAGES=(cmake make g++ opencl-headers ocl-icd-opencl-dev pocl-opencl-icd clinfo)

# The dpkg option that installs an OpenCL runtime without registering it: its file in
# /etc/OpenCL/vendors is left out, and it is reached through a vendor folder of its own. dpkg
# applies an option to everything it unpacks in one run, so such packages get an apt-get run of
# their own (clmb_ensure_packages --dpkg-option).
readonly CLMB_UNREGISTERED_OPTION='--path-exclude=/etc/OpenCL/vendors/*'

# Installs whichever of the given Debian packages are missing, without recommended packages.
# The packages after a "--dpkg-option OPTION" argument are installed in an apt-get run of their
# own with that dpkg option (dpkg applies it to every package it unpacks in a run, so a package
# of the first group must never share it). As root it runs apt-get itself, otherwise through
# sudo when sudo works without a prompt; failing both it prints the one line to run in a root
# shell and fails (a caller under errexit stops there). On systems without dpkg it assumes the
# tools are already there.
#   clmb_ensure_packages cmake g++ --dpkg-option "$CLMB_UNREGISTERED_OPTION" mesa-opencl-icd
clmb_ensure_packages() {
  local plain=() optioned=() dpkg_option="" package
  while [ $# -gt 0 ]; do
    if [ "$1" = "--dpkg-option" ]; then
      dpkg_option="$2"
      shift 2
      continue
    fi
    if [ -z "$dpkg_option" ]; then
      plain+=("$1")
    else
      optioned+=("$1")
    fi
    shift
  done
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "Not a Debian system: make sure an OpenCL loader, headers, a platform and CMake are installed." >&2
    return 0
  fi
  local missing_plain missing_optioned
  mapfile -t missing_plain < <(clmb_missing_packages "${plain[@]}")
  mapfile -t missing_optioned < <(clmb_missing_packages "${optioned[@]}")
  local missing=("${missing_plain[@]}" "${missing_optioned[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo)
    else
      # Whether sudo would work after a password, or not at all, cannot be told without asking
      # for one; a line for a root shell is right either way.
      local line="apt-get update"
      [ ${#missing_plain[@]} -eq 0 ] ||
        line+=" && apt-get install -y --no-install-recommends ${missing_plain[*]}"
      [ ${#missing_optioned[@]} -eq 0 ] ||
        line+=" && apt-get install -y --no-install-recommends -o 'Dpkg::Options::=$dpkg_option' ${missing_optioned[*]}"
      echo "Missing packages: ${missing[*]}" >&2
      echo "Install them in a root shell with:" >&2
      echo "  $line" >&2
      return 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  local install=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q
    --no-install-recommends)
  [ ${#missing_plain[@]} -eq 0 ] || "${install[@]}" "${missing_plain[@]}"
  [ ${#missing_optioned[@]} -eq 0 ] ||
    "${install[@]}" -o "Dpkg::Options::=$dpkg_option" "${missing_optioned[@]}"
}

# Prints, one per line and each once, those of the given packages that are not installed.
clmb_missing_packages() {
  local package
  declare -A seen=()
  for package in "$@"; do
    [ -n "${seen[$package]+set}" ] && continue
    seen[$package]=1
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$package"
    fi
  done
}

# Runs the command, printing a line to standard error every 30 s until it ends, for work that
# is otherwise silent for minutes (a single long test, a tool whose output is kept for later).
#   clmb_with_heartbeat tidy xargs ... clang-tidy ...
clmb_with_heartbeat() {
  local what="$1" started=$SECONDS ticker status=0
  shift
  (
    while sleep 30; do
      echo "$what: still running after $((SECONDS - started))s" >&2
    done
  ) &
  ticker=$!
  "$@" || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  return "$status"
}

# Unpacks into FOLDER the one wheel that the pip requirements file REQUIREMENTS pins by its hash,
# downloading it first, unless FOLDER holds it already: a copy of the requirements file beside
# the unpacked files says which pin they came from. Nothing is installed into Python; it needs
# pip (Debian: python3-pip). A wheel keeps no file modes: the caller sets what it runs.
#   clmb_unpacked_wheel scripts/lib/oclgrind-requirements.txt build-vendors/oclgrind-wheel
clmb_unpacked_wheel() {
  local requirements="$1" folder="$2" download
  cmp -s "$requirements" "$folder/requirements.txt" && return 0
  download=$(mktemp -d)
  echo "Downloading from PyPI, as $(basename "$requirements") pins it, into $folder" >&2
  if ! python3 -m pip download --quiet --no-deps --only-binary=:all: --require-hashes \
    -r "$requirements" -d "$download" >&2; then
    echo "Could not download what $requirements pins (python3 -m pip, package python3-pip)" >&2
    rm -rf "$download"
    return 1
  fi
  rm -rf "$folder"
  python3 -m zipfile -e "$download"/*.whl "$folder"
  rm -rf "$download"
  cp "$requirements" "$folder/requirements.txt"
}
