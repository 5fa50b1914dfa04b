# shellcheck shell=bash
# The offline GPU compilers of scripts/gpu_compile: which Debian packages hold them on this
# release, and where their programs and libraries lie once installed. Sourced, not run.
#
# clang and libclc come in one LLVM version: Debian's libclc-N packages conflict with one
# another, and mesa-opencl-icd (the Rusticl steps) depends on one of them, so the version is
# Mesa's own. Installing another would remove Rusticl.

# The major number of this Debian release, empty on testing, unstable and other systems.
clmb_debian_major() {
  [ -r /etc/os-release ] || return 0
  (. /etc/os-release && [ "${ID:-}" = debian ] && echo "${VERSION_ID%%.*}") || true
}

# The LLVM version of clang and libclc: the libclc that mesa-opencl-icd depends on. Pinned for
# the releases CI runs, whose package lists may not be downloaded yet when the step's packages
# are chosen; asked of apt elsewhere. Prints nothing when neither knows.
clmb_gpu_llvm_version() {
  case "$(clmb_debian_major)" in
    12) echo 15 ;;
    13) echo 19 ;;
    *)
      apt-cache depends mesa-opencl-icd 2>/dev/null |
        sed -n 's/^ *Depends: libclc-\([0-9][0-9]*\)$/\1/p' | head -n 1
      ;;
  esac
}

# The package of AMD's device libraries (ROCm-Device-Libs), as above; elsewhere the newest
# built for an LLVM no newer than clang's, which cannot read newer bitcode.
clmb_gpu_rocm_package() {
  local version package
  case "$(clmb_debian_major)" in
    12) echo rocm-device-libs ;;
    13) echo rocm-device-libs-17 ;;
    *)
      version=$(clmb_gpu_llvm_version)
      [ -n "$version" ] || return 0
      apt-cache pkgnames rocm-device-libs- 2>/dev/null | sort -V | while read -r package; do
        [[ "${package#rocm-device-libs-}" =~ ^[0-9]+$ ]] || continue
        [ "${package#rocm-device-libs-}" -le "$version" ] && echo "$package"
      done | tail -n 1
      ;;
  esac
}

# The package that ships Intel's ocloc; Debian 13 has none.
clmb_gpu_intel_package() {
  case "$(clmb_debian_major)" in
    12) echo intel-opencl-icd ;;
    13) ;;
    *) apt-cache show --no-all-versions intel-opencl-icd >/dev/null 2>&1 && echo intel-opencl-icd ;;
  esac
  return 0
}

# The Debian packages of the GPU step, on one line; readelf (binutils) reads Intel's binaries.
clmb_gpu_packages() {
  local version rocm
  version=$(clmb_gpu_llvm_version)
  rocm=$(clmb_gpu_rocm_package)
  echo "binutils${version:+ clang-$version libclc-$version}${rocm:+ $rocm}"
}

# Those of them to install without registering their OpenCL runtime: the Intel package is a
# whole runtime, of which the step wants only the offline compiler.
clmb_gpu_unregistered_packages() {
  clmb_gpu_intel_package
}

# Prints the clang of LLVM version $1.
clmb_gpu_clang() {
  local clang
  for clang in "clang-$1" "/usr/lib/llvm-$1/bin/clang"; do
    if command -v "$clang" >/dev/null 2>&1; then
      command -v "$clang"
      return 0
    fi
  done
  return 1
}

# Prints the file named $2 that package $1 installed.
clmb_package_file() {
  local file
  file=$(dpkg-query -L "$1" 2>/dev/null | grep -m 1 "/$2\$") || return 1
  [ -f "$file" ] && echo "$file"
}

# Prints the folder of AMD's device libraries.
clmb_gpu_rocm_folder() {
  local package ocml
  package=$(clmb_gpu_rocm_package)
  [ -n "$package" ] || return 1
  ocml=$(clmb_package_file "$package" ocml.bc) || return 1
  dirname "$ocml"
}

# Prints NVIDIA's ptxas: on PATH, in /usr/local/cuda (where CUDA's installers put it), or
# beside nvcc.
clmb_gpu_ptxas() {
  local ptxas nvcc
  for ptxas in "$(command -v ptxas 2>/dev/null)" /usr/local/cuda/bin/ptxas; do
    if [ -n "$ptxas" ] && [ -x "$ptxas" ]; then
      echo "$ptxas"
      return 0
    fi
  done
  nvcc=$(command -v nvcc 2>/dev/null) || return 1
  [ -x "$(dirname "$nvcc")/ptxas" ] && echo "$(dirname "$nvcc")/ptxas"
}
