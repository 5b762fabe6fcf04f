include(GoogleTest)

# Seconds one test may take before CTest stops it; a sanitizer build runs several times slower.
set(ZEL_TEST_TIMEOUT 120 CACHE STRING "Time limit of one test in seconds")

# zel_add_test(<name> SOURCES <files...> LIBS <libs...> [DEFS <definitions...>] [DEPENDS <targets...>])
# One GoogleTest executable whose tests CTest knows one by one, so that `ctest -R` selects them and
# `ctest -j` runs them in parallel. DEPENDS names programs the tests run.
function(zel_add_test name)
  if(NOT ZEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEFS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(ARG_DEFS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${ZEL_TEST_TIMEOUT}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
endfunction()

# zel_add_fuzzer(<name> SOURCES <files...> LIBS <libs...>)
# Every target counts what it allocates (fuzz/AllocationCounter.cpp), so that it can hold its reader to a
# cost in proportion to the input.
function(zel_add_fuzzer name)
  if(NOT ZEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/AllocationCounter.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY ZEL_FUZZERS ${name})
endfunction()

# zel_use_program_heap(<target>)
# The target allocates its small blocks as the console programs do (common/SmallBlockHeap.cpp); a
# sanitizer or fuzz build keeps the runtime's own heap, which checks every block.
function(zel_use_program_heap target)
  if(TARGET small_block_heap)
    target_link_libraries(${target} PRIVATE small_block_heap)
  endif()
endfunction()

# zel_add_bench(<name> SOURCES <files...> LIBS <libs...>)
function(zel_add_bench name)
  if(NOT ZEL_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  # A benchmark of a folder left out of ZEL_FOLDERS is left out too.
  foreach(lib ${ARG_LIBS})
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
