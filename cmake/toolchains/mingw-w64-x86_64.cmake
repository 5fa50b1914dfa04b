# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers and runs what it builds,
# the tests at ctest time included, under Wine.
#
# CLMB_WINDOWS_PREFIXES lists the folders that hold the Windows libraries and headers the build
# looks for: the OpenCL headers and an import library for OpenCL.dll (include/CL/cl.h and
# lib/libOpenCL.dll.a), and any other Windows library the build is to find.
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#     -DCLMB_WINDOWS_PREFIXES=$PWD/build-windows/opencl \
#     -DCLMB_GOOGLETEST_SOURCE=/usr/src/googletest
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix variants implement std::thread and std::mutex on winpthreads; the -win32 ones
# have neither in GCC 12.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Static libstdc++, libgcc and winpthreads: a Windows system has none of their DLLs, and an .exe
# that needs them does not start there. OpenCL.dll stays dynamic; it is the driver's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The compiler's own sysroot and the given prefixes, never the build machine's libraries.
set(CLMB_WINDOWS_PREFIXES "" CACHE STRING
    "Folders holding the Windows OpenCL headers and import library")
# The toolchain file is read again for every compiler check, where only listed variables arrive.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CLMB_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CLMB_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian installs wine64 outside the search path.
find_program(CLMB_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(CLMB_WINE64 NAMES wine64)
if(CLMB_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CLMB_WINE64})
endif()
