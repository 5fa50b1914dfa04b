# shellcheck shell=bash
# Oclgrind's plugin interface for scripts/warp_model: the Debian packages that build and load a
# plugin on this release, and where the runtime they install lies. Sourced, not run.
#
# A plugin is built against Oclgrind's headers and the LLVM its library was built with, and runs
# inside that library: so the model uses Debian's own Oclgrind, not the wheel that the oclgrind
# step unpacks, whose LLVM is built in. Debian 12 packages Oclgrind 21.10 with LLVM 14; Debian 13
# and unstable package no Oclgrind.

# The LLVM major version of this release's Oclgrind library, empty where it has none.
clmb_oclgrind_llvm_version() {
  case "$(clmb_debian_major)" in
    12) echo 14 ;;
    13) ;;
    *)
      apt-cache depends liboclgrind-dev 2>/dev/null | sed -n 's/^ *Depends: \(liboclgrind-.*\)$/\1/p' |
        head -n 1 | xargs -r apt-cache depends 2>/dev/null |
        sed -n 's/^ *Depends: libllvm\([0-9][0-9]*\)$/\1/p' | head -n 1
      ;;
  esac
}

# The packages of a plugin's build and run, on one line; empty where the release has no Oclgrind.
clmb_oclgrind_plugin_packages() {
  local version
  version=$(clmb_oclgrind_llvm_version)
  [ -z "$version" ] || echo "oclgrind liboclgrind-dev llvm-$version-dev"
}

# Prints the ICD library of the oclgrind package, or fails.
clmb_oclgrind_package_library() {
  dpkg-query -L oclgrind 2>/dev/null | grep -m1 '/liboclgrind-rt-icd\.so$'
}
