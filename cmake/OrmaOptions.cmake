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

# A GoogleTest program registered with CTest.
function(orma_add_test target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ORMA_MODULE_DIR=${ORMA_MODULE_DIR}")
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
# tests, the reliability suite and the scripts run over (global property ORMA_PLUGINS,
# build/plugins.txt); its output digests are kept in the folder's output_digests.txt. Tests live in
# tests/<name>/, and among them the reliability suite's engine-state probe, STATE_PROBE (a file
# there that reads the engine's state after hostile input): a plug-in without one does not
# configure.
#
# What the reliability suite holds the output to: the engine runs behind the rate adapter unless
# NO_RATE_ADAPTER (it is called on the whole host block), and a bypassed signal is unlimited unless
# LIMITED_BYPASS. scripts/main-job.sh renders the mono voices with MAIN_JOB_TYPE (an effect type's
# code; by default the one orma picks) at the defaults and, given SHOWCASE, once more with those
# "<control>=<value>" settings.
#
#   orma_add_plugin(<name> MODULE_SOURCE <file> PAGE_TABLE <file> STATE_PROBE <file>
#                   ENGINE_SOURCES <files...> [ENGINE_LIBRARIES <targets...>]
#                   PLUGIN_SOURCES <files...> [PLUGIN_LIBRARIES <targets...>]
#                   [NO_RATE_ADAPTER] [LIMITED_BYPASS]
#                   [MAIN_JOB_TYPE <code>] [SHOWCASE <settings...>])
function(orma_add_plugin name)
  cmake_parse_arguments(PLUGIN "NO_RATE_ADAPTER;LIMITED_BYPASS" "MODULE_SOURCE;PAGE_TABLE;STATE_PROBE;MAIN_JOB_TYPE"
                        "ENGINE_SOURCES;ENGINE_LIBRARIES;PLUGIN_SOURCES;PLUGIN_LIBRARIES;SHOWCASE" ${ARGN})
  set(probe ${PROJECT_SOURCE_DIR}/tests/${name}/${PLUGIN_STATE_PROBE})
  if(NOT PLUGIN_STATE_PROBE OR NOT EXISTS ${probe})
    message(FATAL_ERROR "plug-in ${name} has no engine-state probe: orma_add_plugin needs STATE_PROBE <file> "
                        "naming a file in tests/${name}/ (see tests/reliability/state_probe.h)")
  endif()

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
  set_property(GLOBAL APPEND PROPERTY ORMA_PLUGIN_DIGEST_FILES "${name}=${CMAKE_CURRENT_SOURCE_DIR}/output_digests.txt")
  set_property(GLOBAL APPEND PROPERTY ORMA_PLUGIN_STATE_PROBES ${probe})
  if(PLUGIN_NO_RATE_ADAPTER)
    set_property(GLOBAL APPEND PROPERTY ORMA_PLUGINS_WITHOUT_RATE_ADAPTER ${name})
  endif()
  if(PLUGIN_LIMITED_BYPASS)
    set_property(GLOBAL APPEND PROPERTY ORMA_PLUGINS_LIMITING_BYPASS ${name})
  endif()
  # The plug-in's line of build/plugins.txt: its name, then tab-separated fields type=<code> and
  # set=<control>=<value>.
  set(line ${name})
  if(PLUGIN_MAIN_JOB_TYPE)
    string(APPEND line "\ttype=${PLUGIN_MAIN_JOB_TYPE}")
  endif()
  foreach(setting ${PLUGIN_SHOWCASE})
    string(APPEND line "\tset=${setting}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ORMA_PLUGIN_LINES "${line}")
endfunction()

# Test programs whose threads meet the engines: the ThreadSanitizer run of scripts/test.sh runs
# them (build/thread_tests.txt).
function(orma_thread_tests)
  set_property(GLOBAL APPEND PROPERTY ORMA_THREAD_TESTS ${ARGN})
endfunction()

# The lists the scripts read, written once every folder has been added: build/plugins.txt (a line
# per plug-in, see orma_add_plugin) and build/thread_tests.txt (a line per program: its target, a
# tab, its file).
function(orma_write_build_lists)
  get_property(lines GLOBAL PROPERTY ORMA_PLUGIN_LINES)
  list(JOIN lines "\n" text)
  if(text)
    string(APPEND text "\n")
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/plugins.txt CONTENT "${text}")

  get_property(programs GLOBAL PROPERTY ORMA_THREAD_TESTS)
  set(text "")
  foreach(program ${programs})
    string(APPEND text "${program}\t$<TARGET_FILE:${program}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/thread_tests.txt CONTENT "${text}")
endfunction()
