// GoogleTest entry point for tests that need the framework's runtime (message
// manager, fonts, hosting) to exist while they run.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
