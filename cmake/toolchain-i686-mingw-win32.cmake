# Cross toolchain of the shipped DLL: as toolchain-i686-mingw.cmake, with the compilers of the
# win32 thread model, whose runtime imports no thread-control, process or debugging functions.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-i686-mingw.cmake)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
