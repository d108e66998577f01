# Cross-compiling for Windows with mingw-w64 (posix thread model), statically linked so the
# DLL and the test programs need no mingw DLL at run time.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake [-DTARVO_WINDOWS_ARCH=i686]
#         [-DTARVO_WINDOWS_DEPS=folder of the dependencies built by tools/windows/deps.sh]
# TARVO_WINDOWS_ARCH may also come from the environment (for the dependencies' own builds).
set(CMAKE_SYSTEM_NAME Windows)
if(NOT TARVO_WINDOWS_ARCH)
  set(TARVO_WINDOWS_ARCH $ENV{TARVO_WINDOWS_ARCH})
endif()
if(NOT TARVO_WINDOWS_ARCH)
  set(TARVO_WINDOWS_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${TARVO_WINDOWS_ARCH})
# Seen again in try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVO_WINDOWS_ARCH TARVO_WINDOWS_DEPS)

set(TARVO_MINGW_PREFIX ${TARVO_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVO_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${TARVO_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVO_MINGW_PREFIX} ${TARVO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
