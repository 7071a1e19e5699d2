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
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LUA53 REQUIRED IMPORTED_TARGET lua5.3)
  add_library(vor_lua INTERFACE)
  target_link_libraries(vor_lua INTERFACE PkgConfig::LUA53)
  # A C module takes the Lua API from its host, so it sees the headers only.
  add_library(vor_lua_headers INTERFACE)
  target_include_directories(vor_lua_headers INTERFACE ${LUA53_INCLUDE_DIRS})
endif()
