# Every library from outside the project, found here once for the whole build; the targets
# link the imported targets (Threads::Threads, OpenSSL::SSL, OpenSSL::Crypto,
# PkgConfig::CLAMAV, PkgConfig::HTTPLIB) and vor_lua or vor_lua_headers, which are made here.
find_package(Threads REQUIRED)
# A cross build for Windows brings its own Lua (VOR_LUA_ROOT) and builds none of the
# libraries that pkg-config finds below.
if(NOT VOR_LUA_ROOT OR NOT WIN32)
  find_package(PkgConfig REQUIRED)
endif()

# Lua 5.3: the system's liblua5.3 through pkg-config (a cross build passes VOR_LUA_ROOT).
if(VOR_LUA_ROOT)
  add_library(vor_lua INTERFACE)
  target_include_directories(vor_lua INTERFACE ${VOR_LUA_ROOT}/include)
  target_link_libraries(vor_lua INTERFACE ${VOR_LUA_ROOT}/lib/liblua53.dll.a)
  add_library(vor_lua_headers INTERFACE)
  target_include_directories(vor_lua_headers INTERFACE ${VOR_LUA_ROOT}/include)
  # The Lua DLL that the host and the C modules bind to; it sits beside the host.
  set(VOR_LUA_RUNTIME ${VOR_LUA_ROOT}/bin/lua53.dll)
else()
  pkg_check_modules(LUA53 REQUIRED IMPORTED_TARGET lua5.3)
  add_library(vor_lua INTERFACE)
  target_link_libraries(vor_lua INTERFACE PkgConfig::LUA53)
  # A C module takes the Lua API from its host, so it sees the headers only.
  add_library(vor_lua_headers INTERFACE)
  target_include_directories(vor_lua_headers INTERFACE ${LUA53_INCLUDE_DIRS})
endif()

if(NOT WIN32)
  # Under the run-time libraries built for POSIX hosts: libcrypto for the base library's
  # digests, libclamav for the local engine, cpp-httplib over OpenSSL for the cloud library
  # and the verdict service.
  find_package(OpenSSL REQUIRED)
  pkg_check_modules(CLAMAV REQUIRED IMPORTED_TARGET libclamav)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
