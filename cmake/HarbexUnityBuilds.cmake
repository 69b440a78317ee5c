# Unity builds for the test configuration. Most of a compile in this code base
# is reading the same large headers again (the standard library, GoogleTest and
# GoogleMock in every test file, Qt in the views, nlohmann's JSON) and emitting
# the same templates from them; compiling a target's sources in batches of
# eight, one file including the next, does that once per batch.
#
# Off by default in optimised builds: there a batch could inline across what
# are separate files in the product, and the figures we measure are of those
# builds. Applied after every area is added, so no area's CMakeLists.txt needs
# to know. A source that cannot share a batch (names its neighbours also
# define at file scope) is listed in HARBEX_UNITY_ALONE and compiled alone.

set(HARBEX_UNITY_BATCH 8)

# Relative to the project's folder.
set(HARBEX_UNITY_ALONE)

function(_harbex_targets_below directory out)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        _harbex_targets_below("${subdirectory}" below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(harbex_unity_builds)
    if(NOT HARBEX_UNITY_BUILD)
        return()
    endif()
    _harbex_targets_below("${PROJECT_SOURCE_DIR}" targets)
    foreach(file IN LISTS HARBEX_UNITY_ALONE)
        set_source_files_properties("${PROJECT_SOURCE_DIR}/${file}" TARGET_DIRECTORY ${targets}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        # A static program (the status-line tool, which links our archives by
        # hand and orders its startup code) keeps its compiles as written.
        get_target_property(options ${target} LINK_OPTIONS)
        if("-static" IN_LIST options)
            continue()
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HARBEX_UNITY_BATCH})
    endforeach()
endfunction()
