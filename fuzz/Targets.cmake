# The fuzz targets, shared by the libFuzzer build (CMakeLists.txt beside this
# file) and the corpus replay tests (replay/CMakeLists.txt). Each includer
# defines fm_fuzz_target(NAME SOURCES... LIBS...) first; NAME is also the
# corpus folder, corpus/NAME.
set(FM_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

fm_fuzz_target(parcel_reads
  SOURCES ${FM_FUZZ_DIR}/ParcelReads.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
  LIBS platform)

fm_fuzz_target(client_stub
  SOURCES ${FM_FUZZ_DIR}/ClientStub.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
  LIBS fmservice_static)

fm_fuzz_target(service_stub
  SOURCES ${FM_FUZZ_DIR}/ServiceStub.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
  LIBS fmservice_static tunersim)

fm_fuzz_target(rds_reads
  SOURCES ${FM_FUZZ_DIR}/RdsReads.cpp ${FM_FUZZ_DIR}/ProcessCounters.cpp
  LIBS fmservice_static tunersim)
