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
#
# The batches are written here rather than by CMake's own UNITY_BUILD, which
# includes each source by its absolute path: that path, and every __FILE__ in
# the source (each GoogleTest case has one), would then differ from checkout
# to checkout, and the compiler cache would miss every batch in all but the
# checkout that filled it. A batch here includes its sources by their path
# relative to it.

set(HARBEX_UNITY_BATCH 8)

# Relative to the project's folder: each defines at file scope a name that a
# source batched with it defines too (Dock/Views/DockMenuItem.cpp: a function
# named as the type its neighbours use).
set(HARBEX_UNITY_ALONE
    # Asks whether the target defines a weak hook; beside the target's source
    # the compiler knows it does, and warns that the check is always true.
    Fuzz/ReplayMain.cpp
    Source/Dock/Core/DockProfile.cpp
    Source/Dock/Launchpad/Views/LaunchpadView.cpp
    Source/Dock/Model/DockModel.cpp
    Source/Dock/Model/DockModelFolders.cpp
    Source/Dock/Profiles/ProfileRules.cpp
    Source/Dock/System/FinderAddToDock.cpp
    Source/Dock/System/MacDockMirror.cpp
    Source/Dock/System/SystemDockController.cpp
    Source/Dock/Views/DockMenuItem.cpp
    Source/Dock/Window/DockWorkArea.cpp
    Source/Dock/Window/Views/WindowPreviewCard.cpp
    Source/Onboarding/Views/OnboardingView.cpp
    Source/Platform/DesktopFiles.cpp
    Source/Platform/SpotlightIndex.cpp
    Source/Platform/WorkspaceDesktop.cpp
    Source/Settings/Pages/PermissionsCenter.cpp
    Source/Settings/Profiles/Views/WidgetsSettingsView.cpp
    Source/Settings/Window/SettingsTab.cpp
    Source/Widgets/AIUsage/Store/AIUsageWidgetPages.cpp
    Source/Widgets/Batteries/DesktopBatterySources.cpp
    Source/Widgets/Batteries/MacBattery.cpp
    Source/Widgets/Clock/Views/ClockTile.cpp
    Source/Dock/Widgets/WidgetStyle.cpp
    Source/Widgets/System/Views/SystemViews.cpp
    Source/Widgets/Weather/Views/WeatherWidget.cpp
    Tests/App/Core/CleanInstallTests.cpp
    Tests/App/Core/ReleaseNotesTests.cpp
    Tests/App/Core/ResetAndUninstallTests.cpp
    Tests/App/Core/UpToDatePanelTests.cpp
    Tests/App/Core/UpdaterTests.cpp
    Tests/App/Core/WhatsNewRulesTests.cpp
    Tests/App/Views/UserDriverTests.cpp
    Tests/App/Views/VersionRowsTests.cpp
    Tests/App/Views/WhatsNewTests.cpp
    Tests/Dock/Folders/FolderListingTests.cpp
    Tests/Dock/Launchpad/LauncherFoldersTests.cpp
    Tests/Dock/Launchpad/PagingScrollTests.cpp
    Tests/Dock/Layout/DockFittingTests.cpp
    Tests/Dock/Layout/DockGlassSettingsTests.cpp
    Tests/Dock/Layout/DockInteractionStateTests.cpp
    Tests/Dock/Layout/DockLayoutEngineTests.cpp
    Tests/Dock/Layout/DockMessageTimesTests.cpp
    Tests/Dock/Layout/DockMotionTests.cpp
    Tests/Dock/Layout/DockPanelFrameTests.cpp
    Tests/Dock/Layout/DockPointerRulesTests.cpp
    Tests/Dock/Layout/DockSlotTests.cpp
    Tests/Dock/Layout/DockStrutTests.cpp
    Tests/Dock/Layout/DockStyleTests.cpp
    Tests/Dock/Model/DockFolderStoreTests.cpp
    Tests/Dock/Model/DockOrderTests.cpp
    Tests/Dock/Model/DockPlacementTests.cpp
    Tests/Dock/Model/DockProfileStoreTests.cpp
    Tests/Dock/Model/DockTraceTests.cpp
    Tests/Dock/Profiles/LayoutHistoryTests.cpp
    Tests/Dock/Profiles/ProfileAutoSwitchTests.cpp
    Tests/Dock/Profiles/ProfileRulesTests.cpp
    Tests/Dock/Profiles/ProfileShortcutsTests.cpp
    Tests/Dock/Views/Panel/DockCoverageTests.cpp
    Tests/Dock/Views/Panel/DockPanelControllerTests.cpp
    Tests/Dock/Views/TrashAnimationTests.cpp
    Tests/Dock/Window/AppCommandsCenterTests.cpp
    Tests/Dock/Window/AppWindowStoreTests.cpp
    Tests/Dock/Window/BackgroundAppWatcherTests.cpp
    Tests/Dock/Window/DockWorkAreaTests.cpp
    Tests/Dock/Window/OverviewLayoutTests.cpp
    Tests/Dock/Window/PreviewPermissionTests.cpp
    Tests/Dock/Window/WindowRosterTests.cpp
    Tests/Foundation/FileSystemTests.cpp
    Tests/Foundation/FileWatcherTests.cpp
    Tests/Foundation/LogTests.cpp
    Tests/Foundation/ProcessTests.cpp
    Tests/Foundation/PropertyListTests.cpp
    Tests/Onboarding/OnboardingFlowTests.cpp
    Tests/Platform/MainBundleTests.cpp
    Tests/Settings/Dock/DockSettingsValuesTests.cpp
    Tests/Settings/Dock/ProfileDraftTests.cpp
    Tests/Settings/Dock/ProfilePreviewTests.cpp
    Tests/Settings/Pages/PermissionsCenterTests.cpp
    Tests/Settings/Pages/SettingsTabTests.cpp
    Tests/Settings/Pages/SystemSettingsTests.cpp
    Tests/Settings/Window/SettingsIndexTests.cpp
    Tests/Settings/Window/SettingsTransferTests.cpp
    Tests/Settings/Window/SettingsWindowRulesTests.cpp
    Tests/UI/AtSpiBusTests.cpp
    Tests/UI/ButtonTests.cpp
    Tests/UI/DragDropTests.cpp
    Tests/UI/HitTestingTests.cpp
    Tests/Usage/History/ClaudeLimitSnapshotTests.cpp
    Tests/Usage/History/ClaudeSnapshotStoreTests.cpp
    Tests/Usage/History/ClaudeTranscriptIngestorTests.cpp
    Tests/Usage/History/ClaudeTranscriptParserTests.cpp
    Tests/Usage/History/ClaudeUsageDatabaseMergeTests.cpp
    Tests/Usage/Engine/AIUsageEngineTests.cpp
    Tests/Usage/Engine/AIUsageHelperControlTests.cpp
    Tests/Usage/Engine/AIUsageHelperInspectorTests.cpp
    Tests/Usage/Engine/AIUsageHelperSupervisorTests.cpp
    Tests/Usage/Engine/AIUsageLogTests.cpp
    Tests/Usage/Engine/AIUsageMaintenanceTests.cpp
    Tests/Usage/Engine/CodexIngestorTests.cpp
    Tests/Usage/Engine/LocalUsageTests.cpp
    Tests/Usage/Engine/SmallServicesTests.cpp
    Tests/Usage/Providers/ProviderCredentialsTests.cpp
    Tests/Usage/Providers/ProviderMappersTests.cpp
    Tests/Usage/Providers/ProviderSnapshotTests.cpp
    Tests/Widgets/AIUsage/Store/AIUsagePopupRulesTests.cpp
    Tests/Widgets/AIUsage/Store/AIUsageShareTests.cpp
    Tests/Widgets/AIUsage/Store/AIUsageStoreTests.cpp
    Tests/Widgets/AIUsage/Store/AIUsageWidgetPagesTests.cpp
    Tests/Widgets/AIUsage/Store/CountdownScheduleTests.cpp
    Tests/Widgets/AIUsage/Store/LimitGaugesTests.cpp
    Tests/Widgets/AIUsage/Store/UsageTextTests.cpp
    Tests/Widgets/Batteries/DesktopBatterySourcesTests.cpp
    Tests/Widgets/Clipboard/Views/ClipboardWidgetTests.cpp
    Tests/Widgets/Clock/ClockLayoutTests.cpp
    Tests/Widgets/Clock/ClockTextsTests.cpp
    Tests/Widgets/Clock/RemindersStoreTests.cpp
    Tests/Widgets/Clock/TimerStoreTests.cpp
    Tests/Widgets/Clock/Views/CalendarPopupTests.cpp
    Tests/Widgets/Clock/Views/ClockPopupTests.cpp
    Tests/Widgets/Clock/Views/ClockTileRenderTests.cpp
    Tests/Widgets/Clock/Views/DayDetailTests.cpp
    Tests/Widgets/Clock/Views/RemindersViewsTests.cpp
    Tests/Widgets/Clock/Views/TimerPopupTests.cpp
    Tests/Dock/Widgets/WidgetKindTests.cpp
    Tests/Widgets/Framework/PopupPresenceTests.cpp
    Tests/Widgets/Framework/Views/WidgetFrameworkRenderTests.cpp
    Tests/Widgets/Framework/WidgetEditorTests.cpp
    Tests/Widgets/Framework/WidgetFormatTests.cpp
    Tests/Widgets/Framework/WidgetPartsTests.cpp
    Tests/Widgets/Framework/WidgetPopupControllerTests.cpp
    Tests/Widgets/Framework/WidgetPopupPlacementTests.cpp
    Tests/Widgets/Framework/WidgetRegistryTests.cpp
    Tests/Widgets/Markets/Views/MarketsWidgetTests.cpp
    Tests/Widgets/Search/SearchSettingsTests.cpp
    Tests/Widgets/System/ConnectionMonitorTests.cpp
    Tests/Widgets/System/FormatTests.cpp
    Tests/Widgets/System/GaugeFiguresTests.cpp
    Tests/Widgets/System/NetlinkListenerTests.cpp
    Tests/Widgets/System/SpeedTestTests.cpp
    Tests/Widgets/System/SpeedTestToolTests.cpp
    Tests/Widgets/System/SystemMonitorTests.cpp
    Tests/Widgets/System/TemperatureAndDiskTests.cpp
    Tests/Widgets/System/ThermalStateTests.cpp
    Tests/Widgets/System/Views/SpeedTestShareCardTests.cpp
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

# The C++ sources a target lists, as absolute paths.
function(_harbex_cxx_sources target out)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(found)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "\\$<")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        list(APPEND found "${source}")
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Writes the next batch of `target` (only when its text changed, so that a new
# configure does not compile it again) and appends it to the list `files`.
function(_harbex_write_batch target batch_dir content files)
    list(LENGTH ${files} index)
    set(file "${batch_dir}/${target}_${index}.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "// Generated by cmake/HarbexUnityBuilds.cmake.\n${content}" @ONLY)
    list(APPEND ${files} "${file}")
    set(${files} ${${files}} PARENT_SCOPE)
endfunction()

function(harbex_unity_builds)
    if(NOT HARBEX_UNITY_BUILD)
        return()
    endif()
    _harbex_targets_below("${PROJECT_SOURCE_DIR}" targets)
    # A test program's own main() names GoogleTest's `testing` and X11's
    # `Display`, which a batched test's `using namespace harbex;` makes
    # ambiguous (harbex::testing, harbex::Display): each stays alone.
    file(GLOB_RECURSE test_mains RELATIVE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/Tests/main.cpp")
    foreach(file IN LISTS HARBEX_UNITY_ALONE test_mains)
        set_source_files_properties("${PROJECT_SOURCE_DIR}/${file}" TARGET_DIRECTORY ${targets}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
    # A static program (the status-line tool, which links our archives by
    # hand and orders its startup code) keeps its compiles as written, and so
    # do the archives it links: it takes from them only the objects it uses,
    # and an object of a batch holds its neighbours too, with what they use
    # (libraries the program does not link).
    set(as_written)
    foreach(target IN LISTS targets)
        get_target_property(options ${target} LINK_OPTIONS)
        if("-static" IN_LIST options)
            get_target_property(archives ${target} MANUALLY_ADDED_DEPENDENCIES)
            list(APPEND as_written ${target} ${archives})
        endif()
    endforeach()
    # What a target that keeps its compiles lists stays compiled as written,
    # also where a batched target of the same folder lists it too.
    set(as_written_sources)
    foreach(target IN LISTS as_written)
        if(NOT TARGET ${target})
            continue()
        endif()
        _harbex_cxx_sources(${target} sources)
        list(APPEND as_written_sources ${sources})
    endforeach()
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$" OR target IN_LIST as_written)
            continue()
        endif()
        _harbex_cxx_sources(${target} sources)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(batch_dir "${binary_dir}/Batches")
        set(batched)
        set(batch_files)
        set(batch)
        set(content)
        foreach(source IN LISTS sources)
            get_source_file_property(alone "${source}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
            get_source_file_property(generated "${source}" TARGET_DIRECTORY ${target} GENERATED)
            if(alone OR generated OR source IN_LIST as_written_sources)
                continue()
            endif()
            file(RELATIVE_PATH relative "${batch_dir}" "${source}")
            list(APPEND batch "${source}")
            string(APPEND content "#include \"${relative}\"\n")
            list(LENGTH batch count)
            if(count EQUAL HARBEX_UNITY_BATCH)
                _harbex_write_batch(${target} "${batch_dir}" "${content}" batch_files)
                list(APPEND batched ${batch})
                set(batch)
                set(content)
            endif()
        endforeach()
        list(LENGTH batch count)
        if(count GREATER 1)
            _harbex_write_batch(${target} "${batch_dir}" "${content}" batch_files)
            list(APPEND batched ${batch})
        endif()
        if(NOT batch_files)
            continue()
        endif()
        set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
        target_sources(${target} PRIVATE ${batch_files})
        # A source included in a batch counts as a header to GCC, which then
        # warns about any class of ours with a member from an anonymous
        # namespace; in a batch it is still one translation unit.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endforeach()
endfunction()
