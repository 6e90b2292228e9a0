# The fuzz targets, shared by the libFuzzer build (CMakeLists.txt beside this
# file) and the corpus replay tests (replay/CMakeLists.txt). Each includer
# defines fm_fuzz_target(NAME SOURCES... LIBS... [INCLUDES...]) first; NAME
# is also the corpus folder, corpus/NAME.
set(FM_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

fm_fuzz_target(parcel_reads
  SOURCES ${FM_FUZZ_DIR}/ParcelReads.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
  LIBS platform)

fm_fuzz_target(client_stub
  SOURCES ${FM_FUZZ_DIR}/ClientStub.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
  LIBS fmservice_static)

fm_fuzz_target(service_stub
  SOURCES ${FM_FUZZ_DIR}/ServiceStub.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
          ${FM_FUZZ_DIR}/ServiceDump.cpp
  LIBS fmservice_static tunersim)

fm_fuzz_target(rds_reads
  SOURCES ${FM_FUZZ_DIR}/RdsReads.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
  LIBS fmservice_static tunersim)

# Frames are built with the transport's own definitions.
fm_fuzz_target(transport_frames
  SOURCES ${FM_FUZZ_DIR}/TransportFrames.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
          ${FM_FUZZ_DIR}/ServiceDump.cpp
  LIBS fmservice_static tunersim
  INCLUDES ${PROJECT_SOURCE_DIR}/platform/src/binder)

fm_fuzz_target(properties_text
  SOURCES ${FM_FUZZ_DIR}/PropertiesText.cpp
  LIBS platform)

fm_fuzz_target(station_file
  SOURCES ${FM_FUZZ_DIR}/StationFile.cpp
  LIBS tunersim)
