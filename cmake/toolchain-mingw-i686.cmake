# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (i686-w64-mingw32).
# Install the compilers, Wine and a matching Lua with scripts/windows-deps.sh, then:
#
#   cmake -S . -B build-win/i686 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
#
# Cache variables:
#   VOR_LUA_ROOT  Lua 5.3 for this target, laid out as include/ (lua.h, luaconf.h,
#                 lualib.h, lauxlib.h, lua.hpp), lib/ (liblua53.dll.a, the import
#                 library) and bin/ (lua53.dll). Default: build-win/deps/lua-i686
#                 under the repository root, where scripts/windows-deps.sh puts it.
#                 It is added to CMAKE_FIND_ROOT_PATH, so find_path(lua.h) and
#                 find_library(lua53) (and FindLua) resolve to it.
#
# We use the -posix thread-model compilers: the -win32 ones have no
# std::thread / std::mutex. Everything is linked with -static so that no
# libgcc / libstdc++ / libwinpthread DLL has to ship beside our binaries; the
# only DLL they need is lua53.dll. Because -static makes the linker ignore
# import libraries given as -l<name>, link lua53 by full path (what
# find_library returns), not as -llua53.
#
# Tests: CMAKE_CROSSCOMPILING_EMULATOR is wine, so add_test() with an
# executable target runs it under Wine. Set WINEPREFIX (scripts/windows-deps.sh
# prepares build-win/wineprefix), WINEDEBUG=-all, and make lua53.dll findable
# (copy it beside the test executables, or put VOR_LUA_ROOT/bin in WINEPATH).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_vor_triple i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${_vor_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vor_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_vor_triple}-windres)
set(CMAKE_AR           ${_vor_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${_vor_triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(VOR_LUA_ROOT "${CMAKE_CURRENT_LIST_DIR}/../build-win/deps/lua-i686"
    CACHE PATH "Lua 5.3 for i686 Windows (include/, lib/liblua53.dll.a, bin/lua53.dll)")
get_filename_component(VOR_LUA_ROOT "${VOR_LUA_ROOT}" ABSOLUTE)
# try_compile() projects read the toolchain file again; hand them our value.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOR_LUA_ROOT)

# Headers and libraries come only from the mingw sysroot and our Lua; build
# tools (programs) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_vor_triple} "${VOR_LUA_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(VOR_WINE wine)
if(VOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VOR_WINE}")
endif()
