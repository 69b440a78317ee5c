# Shared settings for our own targets. Third-party headers come in as SYSTEM
# includes so that -Werror applies to our code only.
add_library(harbex_warnings INTERFACE)
target_compile_options(harbex_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(HARBEX_WERROR)
    target_compile_options(harbex_warnings INTERFACE -Werror)
endif()

# harbex_library(<name> <folder> [DEPS ...])
# One static library per layer or area; sources are the folder's .cpp files.
function(harbex_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Source")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE harbex_warnings)
endfunction()

# harbex_test(<name> <folder> [DEPS ...])
# One GoogleTest executable per area, registered with CTest test by test.
function(harbex_test name folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Tests" "${PROJECT_SOURCE_DIR}/Source")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main harbex_warnings)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
endfunction()
