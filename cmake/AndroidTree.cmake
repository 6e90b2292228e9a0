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

# The system compiled against Android 10's own libbinder headers, with
# Debian's utils, log, cutils and base headers: binder/*.h here must declare
# what the system uses as Android's do, so a use of anything Android 10's
# libbinder lacks fails to build here. Of our headers only pthread.h and
# cutils/properties.h take part (Android's C library and property store,
# which no Debian package has for a host), from a directory of their own so
# that nothing else of platform/include is seen. Android's Parcel.h uses
# <memory> and <limits> without including them: the build includes them first.
if(NOT AndroidPlatform_BINDER_INCLUDE_DIR)
  message(FATAL_ERROR "Android 10's libbinder headers (binder/IServiceManager.h under "
                      "${AndroidPlatform_INCLUDE_DIR}) are missing: install "
                      "android-platform-frameworks-native-headers (.ci/setup does)")
endif()
set(android_binder_ours ${CMAKE_CURRENT_BINARY_DIR}/android-binder-include)
configure_file(${PROJECT_SOURCE_DIR}/platform/include/pthread.h
               ${android_binder_ours}/pthread.h COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/platform/include/cutils/properties.h
               ${android_binder_ours}/cutils/properties.h COPYONLY)
add_library(android_binder_system OBJECT ${android_library_sources}
                                         ${PROJECT_SOURCE_DIR}/tools/fmradiod/DeviceMain.cpp)
target_include_directories(android_binder_system PRIVATE ${PROJECT_SOURCE_DIR}/libfmservice
                                                         ${android_binder_ours})
target_include_directories(android_binder_system SYSTEM PRIVATE
                           ${AndroidPlatform_BINDER_INCLUDE_DIR})
target_compile_options(android_binder_system PRIVATE "SHELL:-include memory"
                                                     "SHELL:-include limits")

# Compiling the system against both header sets shows that each call means
# something in both; platform/api-check/BinderSignatures.cpp, compiled
# against both too, shows that it means the same: the exact type of every
# binder function the system calls or overrides.
set(binder_signatures ${PROJECT_SOURCE_DIR}/platform/api-check/BinderSignatures.cpp)
add_library(android_binder_signatures OBJECT ${binder_signatures})
target_include_directories(android_binder_signatures SYSTEM PRIVATE
                           ${AndroidPlatform_BINDER_INCLUDE_DIR})
target_compile_options(android_binder_signatures PRIVATE "SHELL:-include memory"
                                                         "SHELL:-include limits")
add_library(binder_signatures OBJECT ${binder_signatures})
target_include_directories(binder_signatures PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
target_include_directories(binder_signatures SYSTEM PRIVATE ${AndroidPlatform_INCLUDE_DIR})
