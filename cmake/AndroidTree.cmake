# The Android tree's files (Android.bp, tools/fmradiod/fmradiod.rc) kept true
# to this build.

# Android.bp names every library source, and nothing that is not there.
add_test(NAME android_blueprint
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -P ${PROJECT_SOURCE_DIR}/cmake/CheckBlueprint.cmake)

# What the Android tree compiles, compiled here with the platform's header
# names only: Android's own utils and log, and our binder, cutils/properties.h
# and pthread.h; nothing a host alone has. A source that needs more fails to
# build here before it fails in the tree.
file(GLOB_RECURSE android_library_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/libfmservice/*.cpp)
foreach(part library host)
  add_library(android_tree_${part} OBJECT)
  target_include_directories(android_tree_${part} PRIVATE ${PROJECT_SOURCE_DIR}/libfmservice
                                                          ${PROJECT_SOURCE_DIR}/platform/include)
  target_include_directories(android_tree_${part} SYSTEM PRIVATE ${AndroidPlatform_INCLUDE_DIR})
endforeach()
target_sources(android_tree_library PRIVATE ${android_library_sources})
set_target_properties(android_tree_library PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                      VISIBILITY_INLINES_HIDDEN ON)
target_sources(android_tree_host PRIVATE ${PROJECT_SOURCE_DIR}/tools/fmradiod/DeviceMain.cpp)
# The device's host, linked to the library it loads.
add_executable(fmradiod_device $<TARGET_OBJECTS:android_tree_host>)
target_link_libraries(fmradiod_device PRIVATE fmservice)
