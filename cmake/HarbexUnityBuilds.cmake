# Unity builds (-DHARBEX_UNITY_BUILD=ON). Most of a compile in this code base is
# reading the same large headers again (the standard library, GoogleTest and
# GoogleMock in every test file, Qt in the views, nlohmann's JSON) and emitting
# the same templates from them; compiling a target's sources in batches of
# eight, one file including the next, does that once per batch: a third of the
# CPU time of a file-by-file build or less (Benchmarks/README.md).
#
# For the test configuration only: in an optimised build a batch could inline
# across what are separate files in the product, and the figures we measure
# are of those builds. Applied after every area is added, so no area's
# CMakeLists.txt needs to know. A source that cannot share a batch (it defines
# at file scope a name that a neighbour defines too) is listed in
# HARBEX_UNITY_ALONE and compiled alone; Benchmarks/build/unity-clashes.py
# finds most such sources before the compiler does.

set(HARBEX_UNITY_BATCH 8)

# Relative to the project's folder: each defines at file scope a name that a
# source batched with it defines too (Dock/Views/DockMenuItem.cpp: a function
# named as the type its neighbours use).
set(HARBEX_UNITY_ALONE
    Source/Dock/Core/DockProfile.cpp
    Source/Dock/Launchpad/Views/LaunchpadView.cpp
    Source/Dock/Model/DockModel.cpp
    Source/Dock/Model/DockModelFolders.cpp
    Source/Dock/System/FinderAddToDock.cpp
    Source/Dock/System/MacDockMirror.cpp
    Source/Dock/System/SystemDockController.cpp
    Source/Dock/Views/DockMenuItem.cpp
    Source/Onboarding/Views/OnboardingView.cpp
    Source/Platform/SpotlightIndex.cpp
    Source/Platform/WorkspaceDesktop.cpp
    Source/Settings/Pages/PermissionsCenter.cpp
    Source/Settings/Profiles/Views/WidgetsSettingsView.cpp
    Source/Settings/Window/SettingsTab.cpp
    Source/Widgets/AIUsage/Store/AIUsageWidgetPages.cpp
    Source/Widgets/Batteries/MacBattery.cpp
    Source/Widgets/Clock/Views/ClockTile.cpp
    Source/Widgets/System/Views/SystemViews.cpp
    Source/Widgets/Weather/Views/WeatherWidget.cpp
    Tests/Dock/Folders/FolderListingTests.cpp
    Tests/Dock/Layout/DockLayoutEngineTests.cpp
    Tests/Dock/Layout/DockMotionTests.cpp
    Tests/Dock/Layout/DockPointerRulesTests.cpp
    Tests/Dock/Profiles/LayoutHistoryTests.cpp
    Tests/Dock/Profiles/ProfileRulesTests.cpp
    Tests/Dock/Views/TrashAnimationTests.cpp
    Tests/Foundation/PropertyListTests.cpp
    Tests/Widgets/AIUsage/Claude/ClaudeLimitSnapshotTests.cpp
    Tests/Widgets/AIUsage/Claude/ClaudeSnapshotStoreTests.cpp
    Tests/Widgets/AIUsage/Claude/ClaudeUsageDatabaseMergeTests.cpp
    Tests/Widgets/AIUsage/Core/AIUsageHelperControlTests.cpp
    Tests/Widgets/AIUsage/Core/AIUsageHelperInspectorTests.cpp
    Tests/Widgets/AIUsage/Core/AIUsageHelperSupervisorTests.cpp
    Tests/Widgets/AIUsage/Core/AIUsageMaintenanceTests.cpp
    Tests/Widgets/AIUsage/Providers/ProviderCredentialsTests.cpp
    Tests/Widgets/AIUsage/Providers/ProviderSnapshotTests.cpp
    Tests/Widgets/AIUsage/Store/AIUsageWidgetPagesTests.cpp
    Tests/Widgets/AIUsage/Store/LimitGaugesTests.cpp
    Tests/Widgets/AIUsage/Store/UsageTextTests.cpp
    Tests/Widgets/Clipboard/Views/ClipboardWidgetTests.cpp
    Tests/Widgets/Clock/Views/ClockPopupTests.cpp
    Tests/Widgets/Clock/Views/ClockTileRenderTests.cpp
    Tests/Widgets/Clock/Views/DayDetailTests.cpp
    Tests/Widgets/Clock/Views/RemindersViewsTests.cpp
    Tests/Widgets/Markets/Views/MarketsWidgetTests.cpp
    Tests/Widgets/System/Views/SystemPopupsTests.cpp
    Tests/Widgets/System/Views/SystemViewsTests.cpp
    Tests/Widgets/Weather/Views/WeatherWidgetTests.cpp)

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
        # A source included in a batch counts as a header to GCC, which then
        # warns about any class of ours with a member from an anonymous
        # namespace; in a batch it is still one translation unit.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endforeach()
endfunction()
