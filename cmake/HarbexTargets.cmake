# Shared settings for our own targets. Third-party headers come in as SYSTEM
# includes so that -Werror applies to our code only.
add_library(harbex_warnings INTERFACE)
target_compile_options(harbex_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# GCC 12 reports impossible overlaps inside std::string at -O3 (a known false
# positive of its -Wrestrict); it would fail optimised builds of plain string code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(harbex_warnings INTERFACE -Wno-restrict)
    # Likewise it sees a moved-from std::variant alternative of our property-list
    # values as possibly uninitialised at -O2; keep the warning, not the failure.
    target_compile_options(harbex_warnings INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-error=maybe-uninitialized>)
endif()
if(HARBEX_WERROR)
    target_compile_options(harbex_warnings INTERFACE -Werror)
endif()

# harbex_library(<name> <folder> [FOLDERS extra...] [EXCLUDE regex...] [DEPS ...])
# One static library per layer or area; sources are the .cpp files directly in
# the folder (and in the extra folders), so nested areas keep their own libraries.
function(harbex_library name folder)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;FOLDERS" ${ARGN})
    set(sources)
    foreach(dir IN ITEMS "${folder}" ${ARG_FOLDERS})
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Source")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE harbex_warnings)
endfunction()

# harbex_test(<name> <folder> [DEPS ...])
# One GoogleTest executable per area (the folder's .cpp files), registered with
# CTest test by test.
function(harbex_test name folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/Tests" "${PROJECT_SOURCE_DIR}/Source")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main harbex_warnings)
    # Tests never reach the desktop they run on: not its trash, not its buses.
    # Under the sanitizers a program runs several times slower.
    set(timeout 300)
    set(discovery_timeout 60)
    if(HARBEX_SANITIZE)
        set(timeout 900)
        set(discovery_timeout 300)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery_timeout}
        PROPERTIES TIMEOUT ${timeout}
        ENVIRONMENT "XDG_DATA_HOME=;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/harbex-test-bus;DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/harbex-test-bus")
endfunction()

# Adds every folder below `root` that has a CMakeLists.txt, shallowest first.
# Area CMakeLists.txt files never add subdirectories themselves.
function(harbex_add_areas root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE "${root}" "${root}/*/CMakeLists.txt")
    list(SORT lists)
    foreach(list_file IN LISTS lists)
        get_filename_component(folder "${list_file}" DIRECTORY)
        file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${root}/${folder}")
        add_subdirectory("${root}/${folder}" "${CMAKE_BINARY_DIR}/${rel}")
    endforeach()
endfunction()
