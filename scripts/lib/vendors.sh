# Private vendor folders: a folder holding one runtime's .icd file alone, named in
# OCL_ICD_VENDORS, shows the ICD loader that runtime and no other. Sourced, not run; needs
# CLMB_ROOT (scripts/lib/setup.sh).

# The runtimes' ICD libraries. PoCL's is the one its package registered, read from its file.
readonly CLMB_POCL_ICD_FILE=/etc/OpenCL/vendors/pocl.icd
readonly CLMB_RUSTICL_LIBRARY=libRusticlOpenCL.so.1
readonly CLMB_OCLGRIND_LIBRARY=/usr/lib/oclgrind/liboclgrind-rt-icd.so

# Makes FOLDER (default build-vendors/NAME beside the sources) afresh, holding NAME.icd, which
# names LIBRARY, as its only file, and prints the folder.
#   OCL_ICD_VENDORS=$(clmb_vendor_folder rusticl "$CLMB_RUSTICL_LIBRARY")
clmb_vendor_folder() {
  local name="$1" library="$2" folder="${3:-$CLMB_ROOT/build-vendors/$1}"
  rm -rf "$folder"
  mkdir -p "$folder"
  printf '%s\n' "$library" >"$folder/$name.icd"
  echo "$folder"
}

# Prints the library that PoCL's package registered, or says what is missing and fails.
clmb_pocl_library() {
  if [ ! -s "$CLMB_POCL_ICD_FILE" ]; then
    echo "PoCL is not registered: $CLMB_POCL_ICD_FILE is missing (package pocl-opencl-icd)" >&2
    return 1
  fi
  head -n 1 "$CLMB_POCL_ICD_FILE"
}
