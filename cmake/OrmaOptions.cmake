# Warnings and sanitizers for every target of the project.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

if(ORMA_WERROR)
  add_compile_options(-Werror)
endif()

if(ORMA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ORMA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(ORMA_NO_VECTOR_CLONES)
endif()

# Library code that ends up inside a module.
function(orma_module_library target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# A plug-in module: an ELF shared object with the ".dpm" suffix exporting only its C entry points.
function(orma_add_module target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".dpm"
    LIBRARY_OUTPUT_DIRECTORY ${ORMA_MODULE_DIR})
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  # clang leaves the sanitizer runtime to the executable, so a sanitized module has undefined
  # references by design.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT (ORMA_FUZZ OR ORMA_SANITIZE))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# A module built for tests only, in the tests' own module folder.
function(orma_add_test_module target)
  orma_add_module(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ORMA_TEST_MODULE_DIR})
endfunction()

# A GoogleTest program registered with CTest; ORMA_TEST_MODULE_DIR names the test modules' folder
# to the program and its environment.
function(orma_add_test target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE ORMA_TEST_MODULE_DIR="${ORMA_TEST_MODULE_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
    "ORMA_MODULE_DIR=${ORMA_MODULE_DIR};ORMA_TEST_MODULE_DIR=${ORMA_TEST_MODULE_DIR}")
endfunction()

if(ORMA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # clang 14 gives a target_clones function's dispatcher another name than the one that calls from
  # other files use, so a module with the clones would not load into the module fuzzers.
  add_compile_definitions(ORMA_NO_VECTOR_CLONES)
endif()

# A Google Benchmark program; CI only runs it once as a smoke test (label "bench").
function(orma_add_bench target)
  find_package(benchmark REQUIRED)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE benchmark::benchmark)
  add_test(NAME ${target}_smoke COMMAND ${target} --benchmark_min_time=0 --benchmark_repetitions=1)
  set_tests_properties(${target}_smoke PROPERTIES LABELS bench
    ENVIRONMENT "ORMA_MODULE_DIR=${ORMA_MODULE_DIR};ORMA_BENCH_SMOKE=1")
endfunction()

# A libFuzzer target; CI runs it for a bounded time under AddressSanitizer (label "fuzz").
function(orma_add_fuzzer target)
  add_executable(${target} ${ARGN})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${target}_smoke COMMAND ${target} -max_total_time=30 -rss_limit_mb=2048 -print_final_stats=1)
  set_tests_properties(${target}_smoke PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# A plug-in from its folder: the library <name>_engine (the signal engine, over the DSP toolkit
# only), the library <name>_plugin (group, process, controls, views, over the platform), and the
# module <name>.dpm with its page-table resource. The module joins the list that the module-level
# tests run over (global property ORMA_PLUGINS). Tests live in tests/<name>/.
#
#   orma_add_plugin(<name> MODULE_SOURCE <file> PAGE_TABLE <file>
#                   ENGINE_SOURCES <files...> [ENGINE_LIBRARIES <targets...>]
#                   PLUGIN_SOURCES <files...> [PLUGIN_LIBRARIES <targets...>])
function(orma_add_plugin name)
  cmake_parse_arguments(PLUGIN "" "MODULE_SOURCE;PAGE_TABLE"
                        "ENGINE_SOURCES;ENGINE_LIBRARIES;PLUGIN_SOURCES;PLUGIN_LIBRARIES" ${ARGN})
  add_library(${name}_engine STATIC ${PLUGIN_ENGINE_SOURCES})
  target_include_directories(${name}_engine PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_engine PUBLIC orma_dsp ${PLUGIN_ENGINE_LIBRARIES})
  orma_module_library(${name}_engine)

  add_library(${name}_plugin STATIC ${PLUGIN_PLUGIN_SOURCES})
  target_link_libraries(${name}_plugin PUBLIC ${name}_engine orma_editor orma_library orma_host_scaffolding
                        ${PLUGIN_PLUGIN_LIBRARIES})
  orma_module_library(${name}_plugin)

  orma_add_module(${name} ${PLUGIN_MODULE_SOURCE})
  target_link_libraries(${name} PRIVATE ${name}_plugin orma_module_entry)
  orma_add_page_table(${name} ${PLUGIN_PAGE_TABLE})
  set_property(GLOBAL APPEND PROPERTY ORMA_PLUGINS ${name})
endfunction()
