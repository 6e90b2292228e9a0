# Checks Android.bp against the tree: every source, rc file and include
# directory it names exists, and every source of the library (libfmservice/,
# *.cpp) is named in it, so the Android build cannot fall behind this one.
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckBlueprint.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
endif()

file(READ ${SOURCE_DIR}/Android.bp blueprint)
string(REGEX REPLACE "//[^\n]*" "" blueprint "${blueprint}")

set(named)
string(REGEX MATCHALL "(srcs|init_rc|export_include_dirs): *\\[[^]]*\\]" lists "${blueprint}")
foreach(list IN LISTS lists)
  string(REGEX MATCHALL "\"[^\"]+\"" items "${list}")
  foreach(item IN LISTS items)
    string(REPLACE "\"" "" item ${item})
    list(APPEND named ${item})
  endforeach()
endforeach()

set(faults)
foreach(path IN LISTS named)
  if(NOT EXISTS ${SOURCE_DIR}/${path})
    list(APPEND faults "Android.bp names ${path}, which does not exist")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/libfmservice/*.cpp)
foreach(source IN LISTS sources)
  if(NOT source IN_LIST named)
    list(APPEND faults "${source} is not in Android.bp")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Android.bp and the tree disagree:\n  ${text}")
endif()
list(LENGTH named count)
message(STATUS "Android.bp: ${count} paths, all present; every library source named")
