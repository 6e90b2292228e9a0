# Finds Android's own libutils and liblog as Debian packages them
# (android-libutils-dev, android-liblog-dev): headers under
# /usr/include/android, libraries under /usr/lib/<triplet>/android, no
# pkg-config file.
#
# Input:
#   AndroidPlatform_LIBRARY_ARCHITECTURE  the Debian triplet to link for
#                                         (default: CMAKE_LIBRARY_ARCHITECTURE)
# Result:
#   Android::utils, Android::log          imported shared libraries
#   AndroidPlatform_INCLUDE_DIR           the platform's header directory
#   AndroidPlatform_BINDER_INCLUDE_DIR    where Android 10's own libbinder
#                                         headers lie (the same directory;
#                                         android-platform-frameworks-native-headers,
#                                         which has no library), or NOTFOUND
#   AndroidPlatform_LIBRARY_DIR           where the libraries lie
#   AndroidPlatform_FOUND

if(NOT AndroidPlatform_LIBRARY_ARCHITECTURE)
  set(AndroidPlatform_LIBRARY_ARCHITECTURE ${CMAKE_LIBRARY_ARCHITECTURE})
endif()

find_path(AndroidPlatform_INCLUDE_DIR utils/RefBase.h PATH_SUFFIXES android)
find_path(AndroidPlatform_BINDER_INCLUDE_DIR binder/IServiceManager.h
  PATHS ${AndroidPlatform_INCLUDE_DIR} NO_DEFAULT_PATH)
find_library(AndroidPlatform_utils_LIBRARY utils
  PATHS /usr/lib/${AndroidPlatform_LIBRARY_ARCHITECTURE}/android NO_DEFAULT_PATH)
find_library(AndroidPlatform_log_LIBRARY log
  PATHS /usr/lib/${AndroidPlatform_LIBRARY_ARCHITECTURE}/android NO_DEFAULT_PATH)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(AndroidPlatform
  REQUIRED_VARS AndroidPlatform_utils_LIBRARY AndroidPlatform_log_LIBRARY AndroidPlatform_INCLUDE_DIR)

if(AndroidPlatform_FOUND)
  get_filename_component(AndroidPlatform_LIBRARY_DIR ${AndroidPlatform_utils_LIBRARY} DIRECTORY)
  foreach(name log utils)
    if(NOT TARGET Android::${name})
      add_library(Android::${name} SHARED IMPORTED)
      set_target_properties(Android::${name} PROPERTIES
        IMPORTED_LOCATION ${AndroidPlatform_${name}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${AndroidPlatform_INCLUDE_DIR})
    endif()
  endforeach()
  set_property(TARGET Android::utils PROPERTY INTERFACE_LINK_LIBRARIES Android::log)
endif()

mark_as_advanced(AndroidPlatform_INCLUDE_DIR AndroidPlatform_BINDER_INCLUDE_DIR
                 AndroidPlatform_utils_LIBRARY AndroidPlatform_log_LIBRARY)
