# kel_gtest(NAME SOURCES... [LIBS libs...] [XVFB] [NO_LEAK_CHECK] [DATA])
#   A GoogleTest program registered test by test with CTest.
#   XVFB:          links the Xvfb test environment, which starts a private X server
#                  for the process (for what needs the timer, keyboard or sound).
#   NO_LEAK_CHECK: Allegro and X keep memory until exit; LeakSanitizer would
#                  report it, so programs that start Allegro turn it off.
#   DATA:          the test reads the built data/ directory; it runs after it is made.
find_package(GTest REQUIRED)
include(GoogleTest)

function(kel_gtest name)
    cmake_parse_arguments(T "XVFB;NO_LEAK_CHECK;DATA" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
    if(T_XVFB)
        target_link_libraries(${name} PRIVATE kel_xvfb_env)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        KEL_DATA_DIR="${KEL_DATA_DIR}" KEL_RUN_DIR="${KEL_RUN_DIR}"
        KEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    if(T_DATA)
        add_dependencies(${name} game_data)
    endif()
    set(env "")
    if(T_NO_LEAK_CHECK)
        set(env "ASAN_OPTIONS=detect_leaks=0")
    endif()
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${KEL_RUN_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()
