# Cross build for 64-bit Windows with mingw-w64. The -posix compilers are the
# ones whose std::thread works; everything is linked statically so the programs
# run without the compiler's DLLs (under Wine too).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KEYMILL_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
