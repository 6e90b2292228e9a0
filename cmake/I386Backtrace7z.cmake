# The i386 libbacktrace (which Android's libutils needs) loads a 32-bit 7z.so
# from /usr/lib/p7zip, which p7zip-full:i386 cannot install beside the amd64
# package that owns that path. Its .deb is unpacked into the build tree
# instead: named at link time with -rpath-link and at run time through
# LD_LIBRARY_PATH in every test's environment.
#
# Result: I386_7Z_DIR, the directory holding the 32-bit 7z.so.

set(I386_7Z_ROOT ${CMAKE_BINARY_DIR}/p7zip-i386)
set(I386_7Z_DIR ${I386_7Z_ROOT}/usr/lib/p7zip)
if(NOT EXISTS ${I386_7Z_DIR}/7z.so)
  # apt-get checks the package against the signed archive it came from.
  file(MAKE_DIRECTORY ${I386_7Z_ROOT}/deb)
  execute_process(COMMAND apt-get download p7zip-full:i386
    WORKING_DIRECTORY ${I386_7Z_ROOT}/deb RESULT_VARIABLE status)
  file(GLOB debs ${I386_7Z_ROOT}/deb/p7zip-full_*_i386.deb)
  if(NOT status EQUAL 0 OR NOT debs)
    message(FATAL_ERROR "cannot download p7zip-full:i386 (run .ci/setup as root first)")
  endif()
  list(GET debs 0 deb)
  execute_process(COMMAND dpkg-deb -x ${deb} ${I386_7Z_ROOT} RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS ${I386_7Z_DIR}/7z.so)
    message(FATAL_ERROR "cannot unpack ${deb}")
  endif()
endif()

add_link_options(-Wl,-rpath-link,${I386_7Z_DIR})
# ctest reads this before it runs (or lists) any test; the tests inherit it.
file(WRITE ${CMAKE_BINARY_DIR}/I386TestEnvironment.cmake "\
if(\"\$ENV{LD_LIBRARY_PATH}\" STREQUAL \"\")
  set(ENV{LD_LIBRARY_PATH} \"${I386_7Z_DIR}\")
else()
  set(ENV{LD_LIBRARY_PATH} \"${I386_7Z_DIR}:\$ENV{LD_LIBRARY_PATH}\")
endif()
")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY
  TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/I386TestEnvironment.cmake)
