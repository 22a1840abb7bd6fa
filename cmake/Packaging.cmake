# Installation and the Debian package.
#
# `cmake --install` puts the command-line tool into bin/, the VST3 bundle into
# lib/vst3/ and the LV2 bundle into lib/lv2/ under the prefix; with the
# package's prefix /usr those are the folders every Linux host searches. The
# binaries are installed as targets, so that `--strip` and the package strip
# them; the LV2 bundle's description files are written next to its binary by
# the build.

get_target_property(product_name MorrowglassHall JUCE_PRODUCT_NAME)
set(vst3_binary_dir "lib/vst3/${product_name}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
set(lv2_dir "lib/lv2/${MORROWGLASS_LV2_NAME}.lv2")

install(TARGETS morrowglass RUNTIME DESTINATION bin)
install(TARGETS MorrowglassHall_VST3 LIBRARY DESTINATION "${vst3_binary_dir}")
install(TARGETS MorrowglassHall_LV2 LIBRARY DESTINATION "${lv2_dir}")
install(FILES
        "${MORROWGLASS_LV2_BUNDLE}/manifest.ttl"
        "${MORROWGLASS_LV2_BUNDLE}/dsp.ttl"
        "${MORROWGLASS_LV2_BUNDLE}/ui.ttl"
        "${MORROWGLASS_LV2_BUNDLE}/presets.ttl"
    DESTINATION "${lv2_dir}")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/morrowglass-hall)

# The package's changelog (packaging/changelog, in Debian's format) dates the
# release: builds and the package take that date as SOURCE_DATE_EPOCH, so
# that building the same sources twice gives the same package.
find_program(MORROWGLASS_DPKG_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
find_program(MORROWGLASS_HELP2MAN help2man REQUIRED)
find_program(MORROWGLASS_GZIP gzip REQUIRED)
set(debian_changelog ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_changelog})
foreach(field Version Timestamp)
    execute_process(COMMAND ${MORROWGLASS_DPKG_PARSECHANGELOG} -l ${debian_changelog} -S${field}
                    OUTPUT_VARIABLE changelog_${field} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
set(MORROWGLASS_SOURCE_DATE_EPOCH ${changelog_Timestamp})
# The Debian revision: the part of the changelog's version after the last "-".
string(REGEX REPLACE "^.*-" "" MORROWGLASS_DEBIAN_REVISION "${changelog_Version}")
if(NOT changelog_Version STREQUAL "${PROJECT_VERSION}-${MORROWGLASS_DEBIAN_REVISION}")
    message(FATAL_ERROR "packaging/changelog is for ${changelog_Version}, not ${PROJECT_VERSION}")
endif()

# The manual page, from the tool's own help, and the compressed changelog, as
# Debian ships them (gzip -9n: no name, no time stamp).
set(package_files_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${package_files_dir})
add_custom_command(
    OUTPUT ${package_files_dir}/morrowglass.1.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${MORROWGLASS_SOURCE_DATE_EPOCH}
            ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:morrowglass> -DHELP2MAN=${MORROWGLASS_HELP2MAN}
                             -DVERSION=${PROJECT_VERSION} -DOUTPUT=${package_files_dir}/morrowglass.1
                             -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    COMMAND ${MORROWGLASS_GZIP} -9nf ${package_files_dir}/morrowglass.1
    DEPENDS morrowglass ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Writing the manual page of morrowglass"
    VERBATIM)
add_custom_command(
    OUTPUT ${package_files_dir}/changelog.Debian.gz
    COMMAND ${MORROWGLASS_GZIP} -9nc ${debian_changelog} > ${package_files_dir}/changelog.Debian.gz
    DEPENDS ${debian_changelog}
    VERBATIM)
add_custom_target(morrowglass_package_docs ALL
    DEPENDS ${package_files_dir}/morrowglass.1.gz ${package_files_dir}/changelog.Debian.gz)

# What the package holds, and nothing else: `cmake --build build --target
# morrowglass_package` before `cpack` (the tests and benchmarks are not built).
add_custom_target(morrowglass_package)
add_dependencies(morrowglass_package morrowglass MorrowglassHall_VST3 MorrowglassHall_LV2 morrowglass_package_docs)

# Installing (and so cpack) takes what is built: it does not build every
# target, tests and benchmarks included, first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The package is the vendor's own, not an upload to Debian's archive: its
# first changelog entry closes no "intent to package" bug.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION share/lintian/overrides RENAME morrowglass-hall)

install(FILES ${package_files_dir}/changelog.Debian.gz DESTINATION share/doc/morrowglass-hall)
install(FILES ${package_files_dir}/morrowglass.1.gz DESTINATION share/man/man1)

# `cpack -G DEB` in the build tree writes morrowglass-hall_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morrowglass-hall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Brackenvale)
set(CPACK_PACKAGE_CONTACT "Brackenvale <support@brackenvale.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo hall reverb plug-in (VST3 and LV2)")
# Lines of the long description stay under 80 columns, as Debian asks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Morrowglass Hall Reverb is a stereo hall reverb with twenty-four hall"
    "voicings: early reflections feed an eight-line modulated feedback delay"
    "network with three-band decay, surrounded by cut filters, a focus ducker,"
    "an air shelf and warmth."
    ""
    "This package installs the plug-in for VST3 hosts (/usr/lib/vst3) and LV2"
    "hosts (/usr/lib/lv2), and the command-line tool morrowglass, which shows"
    "what a host sees of either bundle and renders audio files and impulse"
    "responses through it.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MORROWGLASS_DEBIAN_REVISION})
# cpack reads this file when it runs: the package's file times come from the
# changelog's date, not from the clock.
configure_file(${CMAKE_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brackenvale.example")
# The library dependencies are worked out by dpkg-shlibdeps (package dpkg-dev,
# which needs the `file` command to find the binaries). The framework opens
# the X11 extension libraries the editors need at run time (dlopen), where
# dpkg-shlibdeps cannot see them; they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, libxss1")

include(CPack)
