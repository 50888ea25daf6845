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

# varnel_add_plugin_module(target SOURCES ... LINK ... OUTPUT_NAME name SUFFIX .ext EXPORTS map
#                          [OUTPUT_DIRECTORY dir] [TEST_LABELS ...])
# A plug-in binary a host loads: a MODULE exporting exactly the `global:` names of its version
# script (everything else hidden), linked with --no-undefined so a missing library fails the
# build rather than the host. With tests on, <target>_exports checks the dynamic symbol table
# against the same script.
function(varnel_add_plugin_module target)
  cmake_parse_arguments(P "" "OUTPUT_NAME;SUFFIX;EXPORTS;OUTPUT_DIRECTORY" "SOURCES;LINK;TEST_LABELS" ${ARGN})
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LINK} varnel_warnings)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${P_OUTPUT_NAME} PREFIX "" SUFFIX ${P_SUFFIX}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${P_EXPORTS})
  if(P_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  endif()
  target_link_options(${target} PRIVATE -Wl,--version-script=${P_EXPORTS})
  if(NOT VARNEL_SANITIZE)
    # Sanitizer runtimes are resolved from the host process, so only plain builds can insist.
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  if(VARNEL_BUILD_TESTS)
    add_test(NAME ${target}_exports
      COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> -DMAP=${P_EXPORTS}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
    set_tests_properties(${target}_exports PROPERTIES LABELS "${P_TEST_LABELS}")
  endif()
endfunction()
