# JUCE comes from Debian's juce-modules-source package, but the plug-in is
# built against a private copy of its modules with the fixes kept in
# third_party/juce-patches applied (see the header of each patch). The copy
# lives in the build tree; nothing outside it is touched.
#
# Debian's JUCEConfig.cmake cannot be used for this: it registers the
# installed modules and refuses to run once any juce:: module target exists.
# So this file does what it does, with the patched copy in place of the
# installed modules.

set(MORROWGLASS_JUCE_VERSION 7.0.5)

# The modules the plug-in, the host and the tests use, and what they depend on.
set(MORROWGLASS_JUCE_MODULES
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats
    juce_audio_plugin_client
    juce_audio_processors
    juce_audio_utils
    juce_core
    juce_data_structures
    juce_dsp
    juce_events
    juce_graphics
    juce_gui_basics
    juce_gui_extra)

find_path(MORROWGLASS_JUCE_CMAKE_DIR JUCEModuleSupport.cmake
    PATHS
        /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${MORROWGLASS_JUCE_VERSION}
        /usr/lib/cmake/JUCE-${MORROWGLASS_JUCE_VERSION}
    NO_DEFAULT_PATH)
find_path(MORROWGLASS_JUCE_INSTALLED_MODULES juce_core/juce_core.h
    PATHS /usr/share/juce/modules
    NO_DEFAULT_PATH)
find_program(MORROWGLASS_JUCEAIDE juceaide
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce /usr/lib/juce
    NO_DEFAULT_PATH)
find_program(MORROWGLASS_JUCE_LV2_HELPER juce_lv2_helper
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce /usr/lib/juce
    NO_DEFAULT_PATH)

if(NOT MORROWGLASS_JUCE_CMAKE_DIR OR NOT MORROWGLASS_JUCE_INSTALLED_MODULES OR NOT MORROWGLASS_JUCEAIDE
   OR NOT MORROWGLASS_JUCE_LV2_HELPER)
    message(FATAL_ERROR "JUCE ${MORROWGLASS_JUCE_VERSION} not found: install juce-modules-source (scripts/install-deps.sh)")
endif()

# --- The patched copy ---------------------------------------------------------

find_program(MORROWGLASS_PATCH patch REQUIRED)

file(GLOB MORROWGLASS_JUCE_PATCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/third_party/juce-patches/*.patch)
list(SORT MORROWGLASS_JUCE_PATCHES)
# Editing a patch file reconfigures the project, which re-creates the copy.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MORROWGLASS_JUCE_PATCHES})

# The copy is made again whenever anything it was made from changes: where
# the modules come from, which modules, and the patches' names and contents.
set(stamp_text "${MORROWGLASS_JUCE_INSTALLED_MODULES}\n${MORROWGLASS_JUCE_MODULES}\n")
foreach(patch_file IN LISTS MORROWGLASS_JUCE_PATCHES)
    file(SHA256 ${patch_file} patch_hash)
    get_filename_component(patch_name ${patch_file} NAME)
    string(APPEND stamp_text "${patch_name} ${patch_hash}\n")
endforeach()

set(MORROWGLASS_JUCE_PATCHED_DIR ${CMAKE_BINARY_DIR}/juce-patched)
set(patched_modules ${MORROWGLASS_JUCE_PATCHED_DIR}/modules)
set(stamp_file ${MORROWGLASS_JUCE_PATCHED_DIR}/stamp.txt)

set(old_stamp_text "")
if(EXISTS ${stamp_file})
    file(READ ${stamp_file} old_stamp_text)
endif()

if(NOT old_stamp_text STREQUAL stamp_text)
    message(STATUS "Copying JUCE modules to ${patched_modules} and applying the project's patches")
    file(REMOVE_RECURSE ${MORROWGLASS_JUCE_PATCHED_DIR})
    file(MAKE_DIRECTORY ${patched_modules})
    foreach(module IN LISTS MORROWGLASS_JUCE_MODULES)
        file(COPY ${MORROWGLASS_JUCE_INSTALLED_MODULES}/${module} DESTINATION ${patched_modules})
    endforeach()

    foreach(patch_file IN LISTS MORROWGLASS_JUCE_PATCHES)
        execute_process(
            COMMAND ${MORROWGLASS_PATCH} -p1 --forward --batch --no-backup-if-mismatch -i ${patch_file}
            WORKING_DIRECTORY ${patched_modules}
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            # Leave no stamp, so the next configure starts again from a clean copy.
            message(FATAL_ERROR "Could not apply ${patch_file} to the JUCE modules:\n${patch_output}")
        endif()
        message(STATUS "  applied ${patch_file}")
    endforeach()

    # The copy keeps the package's file times, which may be older than objects
    # built from a previous copy; newer times make the build see every change.
    file(GLOB_RECURSE copied_files LIST_DIRECTORIES false ${patched_modules}/*)
    file(TOUCH_NOCREATE ${copied_files})

    file(WRITE ${stamp_file} "${stamp_text}")
endif()

# --- Registration, as the package's JUCEConfig.cmake does it -------------------

if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION ${MORROWGLASS_JUCEAIDE})
endif()

# The LV2 wrapper's description files (manifest.ttl, dsp.ttl, ui.ttl) are
# written after linking by a small helper that loads the built plug-in and
# asks it to describe itself. Debian ships the helper ready-built beside
# juceaide; under the target name the framework's CMake code looks for, it
# is used instead of being compiled here.
if(NOT TARGET juce_lv2_helper)
    add_executable(juce_lv2_helper IMPORTED)
    set_target_properties(juce_lv2_helper PROPERTIES IMPORTED_LOCATION ${MORROWGLASS_JUCE_LV2_HELPER})
endif()

set(JUCE_MODULES_DIR ${patched_modules})

include(${MORROWGLASS_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake)
include(${MORROWGLASS_JUCE_CMAKE_DIR}/JUCEUtils.cmake)

foreach(module IN LISTS MORROWGLASS_JUCE_MODULES)
    juce_add_module(${patched_modules}/${module} ALIAS_NAMESPACE juce)
endforeach()

# Framework features the plug-in and its tools never use; leaving them out keeps
# the list of system packages small. Debian strips the bundled FLAC and
# Ogg/Vorbis codecs, so those readers must stay off as well.
set(MORROWGLASS_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

# GCC 12 warns falsely about JUCE's listener list.
set(MORROWGLASS_JUCE_COMPILE_OPTIONS -Wno-dangling-pointer)
