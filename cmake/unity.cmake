# Unity builds for the libraries and the two programs: the sources of a target
# are compiled in batches, so the Qt and protobuf headers are parsed once per
# batch rather than once per source. This roughly halves a build from an empty
# compiler cache. The tests, benchmarks and fuzz targets keep one object per
# source.
#
# Every static library and executable defined outside tests/, bench/ and fuzz/
# takes part, so a new folder or source needs nothing here. A source whose
# file-local names clash with another one of its target (two anonymous
# namespaces defining the same helper) can leave the batches with
#   set_source_files_properties(x.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# in its folder's CMakeLists.txt; better still, give the helper a distinct name.
option(ORVO_UNITY "Compile the libraries and programs in batches (unity build)" ON)
set(ORVO_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity batch")

function(orvo_unity_targets dir)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    get_filename_component(name ${sub} NAME)
    if(NOT name MATCHES "^(tests|bench|fuzz)$")
      orvo_unity_targets(${sub})
    endif()
  endforeach()
  if(dir STREQUAL CMAKE_SOURCE_DIR)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVO_UNITY_BATCH_SIZE})
    endif()
  endforeach()
endfunction()

if(ORVO_UNITY AND NOT ORVO_FUZZ)
  orvo_unity_targets(${CMAKE_SOURCE_DIR})
endif()
