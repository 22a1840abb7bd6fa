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
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brackenvale.example")
# The library dependencies are worked out by dpkg-shlibdeps (package dpkg-dev,
# which needs the `file` command to find the binaries).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
