# An install is one self-contained folder, PREFIX/lib/vorbaseapi/, laid out as the build's bin/:
# the module finds its libraries in its host's folder, and the host's folder is where the
# host really is. PREFIX/bin/vorlua is a link to the host there; the host reads its own path
# from /proc/self/exe, which names the link's target, so the folder is found through it.
# Nothing built for the tests is installed.
set(VOR_INSTALL_DIR lib/vorbaseapi)
# Installing and packaging build nothing themselves (make install and make package build the
# runtime first): a package made while the tests run must not rebuild the scenario folders
# under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# What a user runs; `make demo` builds these alone (and the verdict service of the cloud demo).
set(VOR_RUNTIME_TARGETS vorlua VorBaseApi HvBase VorCloudScan pyrcore pyrcore_signatures)
add_custom_target(vor_runtime DEPENDS ${VOR_RUNTIME_TARGETS})

install(TARGETS vorlua VorBaseApi HvBase VorCloudScan
        RUNTIME DESTINATION ${VOR_INSTALL_DIR} LIBRARY DESTINATION ${VOR_INSTALL_DIR})
install(TARGETS pyrcore LIBRARY DESTINATION ${VOR_INSTALL_DIR}/dll)
# The signatures come from the sources, never from bin/dll/signatures, which a user may have
# made a link to a system database folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/libs/pyrcore/signatures/ DESTINATION ${VOR_INSTALL_DIR}/dll/signatures)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${VOR_INSTALL_DIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION share/doc/vorbaseapi)
# Under docs/, as in the sources, so that the README's links to docs/api.md hold there too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/vorbaseapi/docs)

# The run-time data stays out of the install folder, where the system keeps such data: the
# folder's local_log/ (the base library's log, the saved log) and log/ (the results) are links
# to LOCALSTATEDIR/log/vorbaseapi/ and LOCALSTATEDIR/lib/vorbaseapi/, and logpath.dat is a link
# to SYSCONFDIR/vorbaseapi/logpath.dat, which an administrator writes when the results belong
# elsewhere. LOCALSTATEDIR is /var and SYSCONFDIR /etc under the prefix /usr (the package),
# PREFIX/var and PREFIX/etc under any other. So removing the package leaves nothing under /usr,
# and a purge removes the data (cmake/debian/postrm). The links are relative, so that they hold
# under any DESTDIR and inside the package; the prefix is known only when installing.
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(vor_state /var)
    set(vor_config /etc)
  else()
    set(vor_state ${CMAKE_INSTALL_PREFIX}/var)
    set(vor_config ${CMAKE_INSTALL_PREFIX}/etc)
  endif()
  set(vor_folder ${CMAKE_INSTALL_PREFIX}/lib/vorbaseapi)
  foreach(pair "local_log|${vor_state}/log/vorbaseapi" "log|${vor_state}/lib/vorbaseapi"
               "logpath.dat|${vor_config}/vorbaseapi/logpath.dat")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 target)
    if(NOT name STREQUAL "logpath.dat")
      file(MAKE_DIRECTORY "$ENV{DESTDIR}${target}")
    endif()
    file(RELATIVE_PATH relative "${vor_folder}" "${target}")
    set(here "$ENV{DESTDIR}${vor_folder}/${name}")
    message(STATUS "Installing: ${here} -> ${relative}")
    # An earlier install kept its data in the folder itself: it moves to its new place.
    if(IS_SYMLINK "${here}")
      file(REMOVE "${here}")
    elseif(IS_DIRECTORY "${here}")
      file(COPY "${here}/" DESTINATION "$ENV{DESTDIR}${target}")
      file(REMOVE_RECURSE "${here}")
    elseif(EXISTS "${here}")
      if(NOT EXISTS "$ENV{DESTDIR}${target}")
        file(MAKE_DIRECTORY "$ENV{DESTDIR}${vor_config}/vorbaseapi")
        file(RENAME "${here}" "$ENV{DESTDIR}${target}")
      else()
        file(REMOVE "${here}")
      endif()
    endif()
    file(CREATE_LINK "${relative}" "${here}" SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${vor_config}/vorbaseapi")
]])

# A relative link, so that it holds under any DESTDIR and inside the package.
set(vor_link_dir ${CMAKE_BINARY_DIR}/install-link)
file(MAKE_DIRECTORY ${vor_link_dir})
file(CREATE_LINK ../${VOR_INSTALL_DIR}/vorlua ${vor_link_dir}/vorlua SYMBOLIC)
install(FILES ${vor_link_dir}/vorlua DESTINATION bin)

# The Debian package names of the run-time libraries, read from the packages that own the
# libraries linked here (so a point release with a new soname names its own package); the
# names of Debian 12 when dpkg does not know the file.
function(vor_deb_package out library fallback)
  set(name ${fallback})
  if(library)
    get_filename_component(real ${library} REALPATH)
    execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner ERROR_QUIET
                    RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0 AND owner MATCHES "^([^:,]+)")
      set(name ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()
# The libraries as cmake/Dependencies.cmake found them (pkg-config's first library of each;
# none, as for a header-only build, leaves the package name of Debian 12).
foreach(pair lua:LUA53 clamav:CLAMAV httplib:HTTPLIB)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 short)
  list(GET pair 1 prefix)
  set(vor_${short}_library "")
  if(${prefix}_LINK_LIBRARIES)
    list(GET ${prefix}_LINK_LIBRARIES 0 vor_${short}_library)
  endif()
endforeach()
vor_deb_package(deb_lua "${vor_lua_library}" liblua5.3-0)
vor_deb_package(deb_clamav "${vor_clamav_library}" libclamav12)
vor_deb_package(deb_ssl "${OPENSSL_SSL_LIBRARY}" libssl3)
vor_deb_package(deb_httplib "${vor_httplib_library}" libcpp-httplib0.11)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorbaseapi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VorBaseApi developers <vorbaseapi@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lua 5.3 module to inspect a host: files, processes, connections, scans")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, ${deb_lua}, ${deb_clamav}, ${deb_ssl}, ${deb_httplib}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The data folders belong to the package's files; a purge removes what was written into them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
