# shellcheck shell=bash
# What a compiler's predefined macros make of the kernel, read from the compiler itself: a copy
# of the kernel followed by #error lines, each under the condition it reports, compiled with
# the target's own flags. #error, because some build logs drop warnings; every #error is
# reported, as a compiler goes on preprocessing after one. Sourced, not run.

# The macros whose presence each target reports: the targets' own, the extensions the kernel
# or a GPU branch may test, the profile, and the CPU macros that send Kernel.cl down its loops
# path.
readonly CLMB_PROBED_MACROS=(__NVPTX__ __AMDGCN__ __AMDGPU__ __SPIR__ __SPIRV__ __clang__
  cl_khr_fp64 __opencl_c_fp64 cl_khr_fp16 cl_khr_subgroups cl_intel_subgroups cl_amd_media_ops
  cles_khr_int64 __IMAGE_SUPPORT__ __EMBEDDED_PROFILE__ __ENDIAN_LITTLE__ __x86_64__ __i386__
  __aarch64__ __arm__ __powerpc64__ __riscv)
# The values of __OPENCL_VERSION__ and __OPENCL_C_VERSION__ that the probe tells apart.
readonly CLMB_PROBED_VERSIONS=(100 110 120 200 300)

# Writes into file $2 the kernel $1 followed by the probe: one "clmb-branch: ..." error for
# the path and staging the build takes, one "clmb-macro: ..." error per macro defined.
clmb_probe_source() {
  local kernel="$1" probe="$2" macro version
  {
    cat "$kernel"
    echo
    # The kernel's own choice, in the names of its -D options.
    echo '#if !defined(CLMB_GROUP_AS_LOOP)'
    echo '#error "clmb-branch: unknown: the kernel defines no CLMB_GROUP_AS_LOOP"'
    echo '#elif CLMB_GROUP_AS_LOOP'
    echo '#error "clmb-branch: loops"'
    echo '#elif !defined(CLMB_STAGE_STRIPS)'
    echo '#error "clmb-branch: unknown: the lanes path defines no CLMB_STAGE_STRIPS"'
    echo '#elif CLMB_STAGE_STRIPS'
    echo '#error "clmb-branch: lanes, staged tiles"'
    echo '#else'
    echo '#error "clmb-branch: lanes, strips in place"'
    echo '#endif'
    for macro in "${CLMB_PROBED_MACROS[@]}"; do
      printf '#ifdef %s\n#error "clmb-macro: %s"\n#endif\n' "$macro" "$macro"
    done
    for macro in __OPENCL_VERSION__ __OPENCL_C_VERSION__; do
      for version in "${CLMB_PROBED_VERSIONS[@]}"; do
        printf '#if %s == %s\n#error "clmb-macro: %s=%s"\n#endif\n' "$macro" "$version" \
          "$macro" "$version"
      done
    done
  } >"$probe"
}

# The branch that the compiler's output $1 reports, or nothing.
clmb_probe_branch() {
  grep -o 'clmb-branch: [^"]*' "$1" | head -n 1 | sed 's/^clmb-branch: //' || true
}

# The macros that the compiler's output $1 reports defined, on one line, in the probe's order.
# Compilers quote the offending line after each message: each is kept once.
clmb_probe_macros() {
  grep -o 'clmb-macro: [^"]*' "$1" | sed 's/^clmb-macro: //' | awk '!seen[$0]++' |
    tr '\n' ' ' | sed 's/ $//' || true
}
