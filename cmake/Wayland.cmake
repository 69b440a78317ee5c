# Wayland clients of our own (the dock's panel on a Wayland desktop, the
# compositor's window list). Optional: without libwayland-client and
# wayland-scanner everything builds as before and HARBEX_WAYLAND_FOUND is off.
#
#   HARBEX_WAYLAND_FOUND            libwayland-client and wayland-scanner are there
#   HARBEX_WAYLAND_PROTOCOLS_DIR    wayland-protocols' descriptions (stable/, staging/, unstable/), if shipped
#   HARBEX_PLASMA_PROTOCOLS_DIR     plasma-wayland-protocols' descriptions, if shipped
#   PkgConfig::WAYLAND_CLIENT       the client library
#   PkgConfig::XKBCOMMON            the keymap library, when found (HARBEX_XKBCOMMON_FOUND)
#   PkgConfig::WAYLAND_CURSOR       the cursor-theme loader, when found (WAYLAND_CURSOR_FOUND)
#
# harbex_wayland_protocol(<target> <xml>)
#   Generates the client header and the interface code of the protocol described
#   in <xml> (an absolute path, or one relative to the calling folder) with
#   wayland-scanner at build time, compiles the code into <target> and puts the
#   header on its include path as "<name>-client-protocol.h", <name> being the
#   file's name without ".xml". Calling it twice for one protocol and target is
#   harmless; two targets that both need one protocol each get their own copy of
#   its (static) interface code, so link at most one of them into a program or
#   put the protocol in the lower of the two.

include_guard(GLOBAL)

set(HARBEX_WAYLAND_FOUND OFF)
set(HARBEX_XKBCOMMON_FOUND OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(WAYLAND_CLIENT QUIET IMPORTED_TARGET GLOBAL wayland-client)
    pkg_check_modules(XKBCOMMON QUIET IMPORTED_TARGET GLOBAL xkbcommon)
    pkg_check_modules(WAYLAND_CURSOR QUIET IMPORTED_TARGET GLOBAL wayland-cursor)
    pkg_check_modules(WAYLAND_SCANNER_PC QUIET wayland-scanner)
    pkg_check_modules(WAYLAND_PROTOCOLS_PC QUIET wayland-protocols)
    if(WAYLAND_SCANNER_PC_FOUND)
        pkg_get_variable(_harbex_scanner_hint wayland-scanner wayland_scanner)
    endif()
    if(WAYLAND_PROTOCOLS_PC_FOUND)
        pkg_get_variable(_harbex_protocols_dir wayland-protocols pkgdatadir)
        # Debian's file spells it "//usr/share/..."; CMake compares paths as text.
        file(TO_CMAKE_PATH "${_harbex_protocols_dir}" _harbex_protocols_dir)
        string(REGEX REPLACE "^//+" "/" _harbex_protocols_dir "${_harbex_protocols_dir}")
        set(HARBEX_WAYLAND_PROTOCOLS_DIR "${_harbex_protocols_dir}")
    endif()
endif()
find_program(HARBEX_WAYLAND_SCANNER NAMES wayland-scanner HINTS "${_harbex_scanner_hint}")
find_path(HARBEX_PLASMA_PROTOCOLS_DIR NAMES plasma-window-management.xml
          PATHS /usr/share/plasma-wayland-protocols /usr/local/share/plasma-wayland-protocols NO_DEFAULT_PATH)
if(NOT HARBEX_PLASMA_PROTOCOLS_DIR)
    set(HARBEX_PLASMA_PROTOCOLS_DIR "")
endif()

if(WAYLAND_CLIENT_FOUND AND HARBEX_WAYLAND_SCANNER)
    set(HARBEX_WAYLAND_FOUND ON)
endif()
if(XKBCOMMON_FOUND)
    set(HARBEX_XKBCOMMON_FOUND ON)
endif()

function(harbex_wayland_protocol target xml)
    if(NOT HARBEX_WAYLAND_FOUND)
        message(FATAL_ERROR "harbex_wayland_protocol(${target} ${xml}): no wayland-client or wayland-scanner; "
                            "check HARBEX_WAYLAND_FOUND first")
    endif()
    if(NOT IS_ABSOLUTE "${xml}")
        set(xml "${CMAKE_CURRENT_SOURCE_DIR}/${xml}")
    endif()
    if(NOT EXISTS "${xml}")
        message(FATAL_ERROR "harbex_wayland_protocol: no protocol description at ${xml}")
    endif()
    get_filename_component(name "${xml}" NAME_WE)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols/${target}")
    set(header "${out_dir}/${name}-client-protocol.h")
    set(code "${out_dir}/${name}-protocol.c")

    get_property(done TARGET ${target} PROPERTY HARBEX_WAYLAND_PROTOCOLS)
    if("${name}" IN_LIST done)
        return()
    endif()
    set_property(TARGET ${target} APPEND PROPERTY HARBEX_WAYLAND_PROTOCOLS "${name}")

    add_custom_command(
        OUTPUT "${header}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
        COMMAND "${HARBEX_WAYLAND_SCANNER}" client-header "${xml}" "${header}"
        DEPENDS "${xml}"
        COMMENT "wayland-scanner: ${name} (client header)"
        VERBATIM)
    # "private-code" keeps the interface symbols inside the program.
    add_custom_command(
        OUTPUT "${code}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
        COMMAND "${HARBEX_WAYLAND_SCANNER}" private-code "${xml}" "${code}"
        DEPENDS "${xml}"
        COMMENT "wayland-scanner: ${name} (interface code)"
        VERBATIM)
    target_sources(${target} PRIVATE "${header}" "${code}")
    # The generated code is the scanner's, not ours: no warnings-as-errors for it,
    # and no unity batching with our C++.
    set_source_files_properties("${code}" PROPERTIES LANGUAGE C SKIP_UNITY_BUILD_INCLUSION ON
                                COMPILE_OPTIONS "-w")
    target_include_directories(${target} SYSTEM PUBLIC "${out_dir}")
    target_link_libraries(${target} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()
