# JUCE comes from Debian's juce-modules-source package.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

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
