# One helper adds every module the same way: a static library named after its folder
# (varnel-core/ -> varnel_core), public headers in include/, sources private, PIC and
# hidden visibility (the plug-in exports clap_entry only), and a <name>_tests program.

add_library(varnel_warnings INTERFACE)
target_compile_options(varnel_warnings INTERFACE   # every flag says why
  -Wall -Wextra -Wpedantic                         # baseline
  -Wconversion -Wdouble-promotion                  # float/int/double slips in DSP and pixel maths
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual # widget code and abstract interfaces
  $<$<BOOL:${VARNEL_WERROR}>:-Werror>)

# varnel_add_module(name SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...]
#                   [TESTS ...] [TEST_DEPS ...] [TEST_LABELS ...])
function(varnel_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS;TESTS;TEST_DEPS;TEST_LABELS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PUBLIC ${M_PUBLIC_DEPS} PRIVATE ${M_PRIVATE_DEPS} varnel_warnings)
  if(VARNEL_BUILD_TESTS AND M_TESTS)
    add_executable(${name}_tests ${M_TESTS})
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} varnel_warnings GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES LABELS "${name};${M_TEST_LABELS}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
