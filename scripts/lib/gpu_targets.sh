# shellcheck shell=bash
# Each GPU vendor's offline compile of one OpenCL C file for one target, and what its output
# says of the kernel Multiply. A compile writes into a folder of its own: the compiler's
# messages in FOLDER/log, its binary or assembly beside them. Sourced, not run.
#
# Builds are optimized and in OpenCL C 1.2, as a driver's build with no options is: the
# standard optimizes unless -cl-opt-disable is given, and without -cl-std a device compiles
# the highest OpenCL C 1.x it supports.
#
# The resource readers set CLMB_RESOURCES (what the build uses, for the report) and
# CLMB_PROBLEMS (each "; "-separated: spills, scratch or private memory, and on NVIDIA registers
# beyond CLMB_NVIDIA_REGISTERS), empty when there is none.

# An NVIDIA SM has 65536 registers, and a group of 1024 items, the most NVIDIA allows, must fit
# on one: 64 registers per item at most.
readonly CLMB_NVIDIA_REGISTERS=64

# Intel: ocloc compiles source $1 for device $2 with build options $3 (one string) into $4.
# zebin, as Intel's newer drivers load, carries the kernel's figures in its .ze_info section.
clmb_intel_compile() {
  local source="$1" device="$2" options="$3" folder="$4"
  local arguments=(compile -file "$source" -device "$device" -out_dir "$folder" -output binary
    -output_no_suffix --format zebin)
  [ -z "$options" ] || arguments+=(-options "$options")
  ocloc "${arguments[@]}" >"$folder/log" 2>&1
}

# Intel: Multiply's SIMD width, shared local memory, registers and per-thread memory, from the
# .ze_info (YAML) of the binary in folder $1. readelf prints the section as one string whose
# lines all start 12 columns in, each ending in a written-out \n.
clmb_intel_resources() {
  local figures simd slm grf memory
  figures=$(readelf -p .ze_info "$1/binary" 2>/dev/null | sed -e '1,2d' -e 's/^.\{12\}//' \
    -e 's/\\n$//' | awk '
      /^kernels_misc_info:/ { done = 1 }
      done { next }
      /^  - name:/ { kernel = $3; next }
      kernel != "Multiply" { next }
      $1 == "simd_size:" { simd = $2 }
      $1 == "slm_size:" { slm = $2 }
      $1 == "grf_count:" { grf = $2 }
      $1 == "-" && $2 == "type:" { type = $3 }
      $1 == "size:" && type != "" { memory = memory sep type " " $2 " B"; sep = ", "; type = "" }
      END { printf "%s|%s|%s|%s\n", simd, slm, grf, memory }')
  IFS='|' read -r simd slm grf memory <<<"$figures"
  CLMB_RESOURCES="SIMD${simd:-?}, SLM ${slm:-0} B, ${grf:-?} GRF"
  CLMB_PROBLEMS=""
  [ -n "$simd" ] || CLMB_PROBLEMS="no Multiply in the binary's .ze_info"
  [ -z "$memory" ] || CLMB_PROBLEMS="per-thread memory (spill or private): $memory"
}

# NVIDIA, front: clang $5 with libclc's bitcode $6 compiles source $1 for CPU $2 (sm_XX) with
# build options $3 into $4/kernel.ptx. libclc's triple differs from clang's OpenCL one in its
# vendor part only, which clang warns about.
clmb_nvidia_ptx() {
  local source="$1" cpu="$2" options=() folder="$4" clang="$5" libclc="$6"
  read -r -a options <<<"$3"
  "$clang" -target nvptx64-nvidia-nvcl -Xclang -target-cpu -Xclang "$cpu" -cl-std=CL1.2 -O3 \
    -Xclang -finclude-default-header -Xclang -mlink-builtin-bitcode -Xclang "$libclc" \
    -Wno-linker-warnings "${options[@]}" -S -x cl "$source" -o "$folder/kernel.ptx" \
    >"$folder/log" 2>&1
}

# NVIDIA, back: ptxas $3, NVIDIA's own assembler, turns $1/kernel.ptx into code for $2.
clmb_nvidia_assemble() {
  "$3" "-arch=$2" -v "$1/kernel.ptx" -o "$1/kernel.cubin" >>"$1/log" 2>&1
}

# NVIDIA: Multiply's registers, shared memory, stack and spills, from ptxas's report in $1/log.
clmb_nvidia_resources() {
  local figures registers smem stack stores loads
  figures=$(awk -v quote="'" '
    /Compiling entry function/ { mine = index($0, quote "Multiply" quote) > 0 }
    !mine { next }
    /bytes stack frame/ { stack = $1; stores = $5; loads = $9 }
    /Used [0-9]+ registers/ {
      for (i = 1; i < NF; i++) {
        if ($i == "Used") registers = $(i + 1)
        if ($(i + 1) ~ /^smem/) smem = $(i - 1)
      }
    }
    END { printf "%s|%s|%s|%s|%s\n", registers, smem, stack, stores, loads }' "$1/log")
  IFS='|' read -r registers smem stack stores loads <<<"$figures"
  CLMB_RESOURCES="${registers:-?} registers, shared ${smem:-0} B"
  CLMB_PROBLEMS=""
  if [ -z "$registers" ]; then
    CLMB_PROBLEMS="ptxas reported no registers for Multiply"
    return 0
  fi
  local problems=()
  [ "$registers" -le "$CLMB_NVIDIA_REGISTERS" ] ||
    problems+=("$registers registers: a 1024-item group fits only at $CLMB_NVIDIA_REGISTERS or fewer")
  [ "${stores:-0}" -eq 0 ] && [ "${loads:-0}" -eq 0 ] ||
    problems+=("spills: $stores B stored, $loads B loaded")
  [ "${stack:-0}" -eq 0 ] || problems+=("private memory: $stack B stack frame")
  CLMB_PROBLEMS=$(clmb_joined "${problems[@]}")
}

# AMD: clang $5 compiles source $1 for $2 (gfxNNN) with build options $3 into $4/kernel.s,
# linking AMD's device libraries where $6 is their folder, else libclc's bitcode file $6.
clmb_amd_compile() {
  local source="$1" gpu="$2" options=() folder="$4" clang="$5" library="$6" libraries=()
  read -r -a options <<<"$3"
  if [ -d "$library" ]; then
    libraries=("--rocm-device-lib-path=$library")
  else
    libraries=(-nogpulib -Xclang -finclude-default-header -Xclang -mlink-builtin-bitcode
      -Xclang "$library" -Wno-linker-warnings)
  fi
  "$clang" -target amdgcn-amd-amdhsa "-mcpu=$gpu" -cl-std=CL1.2 -O3 "${libraries[@]}" \
    -Rpass-analysis=kernel-resource-usage "${options[@]}" -S -x cl "$source" \
    -o "$folder/kernel.s" >"$folder/log" 2>&1
}

# AMD: Multiply's registers, scratch, spills and LDS from clang's resource remarks in $1/log,
# its wave size and group limit from the code object's metadata in $1/kernel.s.
clmb_amd_resources() {
  local figures vgprs agprs sgprs scratch occupancy vspill sspill lds limit wave
  figures=$(awk '
    /remark: / {
      line = $0
      sub(/.*remark: */, "", line)
      sub(/ *\[-Rpass-analysis=kernel-resource-usage\]$/, "", line)
      if (line ~ /^Function Name: /) { kernel = substr(line, 16); next }
      if (kernel != "Multiply") next
      key = line; sub(/: [^:]*$/, "", key)
      value = line; sub(/.*: /, "", value)
      figure[key] = value
    }
    END {
      printf "%s|%s|%s|%s|%s|%s|%s|%s\n", figure["VGPRs"], figure["AGPRs"], figure["SGPRs"],
        figure["ScratchSize [bytes/lane]"], figure["Occupancy [waves/SIMD]"],
        figure["VGPRs Spill"], figure["SGPRs Spill"], figure["LDS Size [bytes/block]"]
    }' "$1/log")
  IFS='|' read -r vgprs agprs sgprs scratch occupancy vspill sspill lds <<<"$figures"
  figures=$(awk '
    /^  - \.[a-z_]+:/ { flush(); sub(/^  - /, "    ") }
    /^    \.[a-z_]+:/ { key = $1; sub(/:$/, "", key); field[key] = $2 }
    /^amdhsa\.target:/ || /^\.end_amdgpu_metadata/ { flush() }
    function flush() {
      if (field[".name"] == "Multiply") printf "%s|%s\n", field[".max_flat_workgroup_size"], field[".wavefront_size"]
      delete field
    }' "$1/kernel.s" | head -n 1)
  IFS='|' read -r limit wave <<<"$figures"
  CLMB_RESOURCES="${vgprs:-?} VGPRs${agprs:+ + $agprs AGPRs}, ${sgprs:-?} SGPRs, LDS ${lds:-0} B, wave${wave:-?}, ${occupancy:-?} waves/SIMD, groups up to ${limit:-?}"
  CLMB_PROBLEMS=""
  if [ -z "$vgprs" ]; then
    CLMB_PROBLEMS="clang reported no resources for Multiply"
    return 0
  fi
  local problems=()
  [ "${vspill:-0}" -eq 0 ] && [ "${sspill:-0}" -eq 0 ] ||
    problems+=("spills: $vspill VGPRs, $sspill SGPRs")
  [ "${scratch:-0}" -eq 0 ] || problems+=("scratch (spill or private memory): $scratch B per lane")
  CLMB_PROBLEMS=$(clmb_joined "${problems[@]}")
}

# Its arguments joined with "; ".
clmb_joined() {
  local joined="" part
  for part in "$@"; do
    joined+="${joined:+; }$part"
  done
  echo "$joined"
}
