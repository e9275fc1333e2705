# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX threads variant).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVORA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVORA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVORA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVORA_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TALVORA_MINGW_PREFIX}-gcc-ar-posix)
set(CMAKE_RANLIB ${TALVORA_MINGW_PREFIX}-gcc-ranlib-posix)

# The Windows builds of Qt, QCoro, libsodium and libzip (scripts/windows-deps)
# sit in one prefix folder: TALVORA_WINDOWS_PREFIX when set, else the folder
# named in packaging/windows/prefix.env under the user's cache folder.
if(DEFINED ENV{TALVORA_WINDOWS_PREFIX})
  set(TALVORA_WINDOWS_PREFIX "$ENV{TALVORA_WINDOWS_PREFIX}")
else()
  file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/prefix.env" talvora_prefix_line
    REGEX "^prefix_name=")
  string(REPLACE "prefix_name=" "" talvora_prefix_name "${talvora_prefix_line}")
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(TALVORA_WINDOWS_PREFIX "$ENV{XDG_CACHE_HOME}/talvora/${talvora_prefix_name}")
  else()
    set(TALVORA_WINDOWS_PREFIX "$ENV{HOME}/.cache/talvora/${talvora_prefix_name}")
  endif()
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TALVORA_MINGW_PREFIX} "${TALVORA_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt built for Windows runs its code generators (moc, rcc, uic) from the
# distribution's Linux Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config answers from the prefix only, never from the Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TALVORA_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
