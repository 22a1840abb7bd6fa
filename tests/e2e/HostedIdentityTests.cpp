// The built bundle as a DAW sees it: loaded through VST3 hosting, not linked.
#include "host/PluginHost.h"
#include "host/PluginInfo.h"

#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
// The bundle path is fixed at build time by MORROWGLASS_TEST_BUNDLE, so loading and gatherInfo
// both read the same built bundle.
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

struct HostedPlugin : testing::Test
{
    // Runs once for the whole suite: every HostedPlugin test shares one loaded instance and its
    // gathered info, so the tests only read them and never change them.
    static void SetUpTestSuite()
    {
        loaded = new morrowglass::LoadedPlugin (morrowglass::loadPlugin (bundle()));
        // ASSERT_TRUE returns from this void function on failure, so info is never created when
        // loading fails.
        ASSERT_TRUE (*loaded) << loaded->error;
        // The bundle must have loaded first: gatherInfo reads the live instance and its
        // description as well as the bundle path.
        info = new morrowglass::PluginInfo (morrowglass::gatherInfo (bundle(), *loaded->instance, loaded->description));
    }

    static void TearDownTestSuite()
    {
        // The objects are freed in the reverse of the order they were created, and both pointers
        // are reset to null afterwards.
        delete info;
        delete loaded;
        info = nullptr;
        loaded = nullptr;
    }

    // These are static so that one copy is shared by all tests in the suite; they are defined and
    // set to null just below the struct.
    static morrowglass::LoadedPlugin* loaded;
    static morrowglass::PluginInfo* info;
};

morrowglass::LoadedPlugin* HostedPlugin::loaded = nullptr;
morrowglass::PluginInfo* HostedPlugin::info = nullptr;

// Group size 0 puts no spaces between bytes, so a 16-byte class ID becomes 32 hex characters, the
// form of the expected strings below.
juce::String hexOf (const juce::MemoryBlock& block)
{
    return juce::String::toHexString (block.getData(), (int) block.getSize(), 0);
}
} // namespace

TEST_F (HostedPlugin, ReportsItsIdentity)
{
    EXPECT_EQ (info->name, "Morrowglass Hall Reverb");
    EXPECT_EQ (info->vendor, "Brackenvale");
    EXPECT_EQ (info->version, "1.6.0");
    EXPECT_EQ (info->category, "Fx");
    EXPECT_FALSE (loaded->description.isInstrument);
    EXPECT_EQ (loaded->instance->getLatencySamples(), 0);
    EXPECT_GT (info->tailSeconds, 2.5) << "the tail covers the default decay";
}

TEST_F (HostedPlugin, FactoryCarriesTheComponentAndControllerClasses)
{
    const auto& factory = info->factory;
    ASSERT_TRUE (factory.error.isEmpty()) << factory.error;
    EXPECT_EQ (factory.vendor, "Brackenvale");
    EXPECT_EQ (factory.url, "https://brackenvale.example");
    EXPECT_EQ (factory.email, "support@brackenvale.example");
    EXPECT_EQ (factory.flags, 16); // Unicode strings

    // Class IDs end in the ASCII codes "Brkv" and "Mgwh": hosts find saved projects by them.
    struct Expected { const char* category; const char* classId; };
    const Expected expected[] = {
        { "Audio Module Class", "abcdef019182faeb42726b764d677768" },
        { "Component Controller Class", "abcdef011234abcd42726b764d677768" },
    };

    // The sizes are checked first so that expected[i] inside the loop cannot go out of range.
    ASSERT_EQ (factory.classes.size(), std::size (expected));
    for (size_t i = 0; i < factory.classes.size(); ++i)
    {
        const auto& c = factory.classes[i];
        SCOPED_TRACE (c.category);
        EXPECT_EQ (c.category, expected[i].category);
        EXPECT_EQ (hexOf (c.classId), expected[i].classId);
        EXPECT_EQ (c.name, "Morrowglass Hall Reverb");
        EXPECT_EQ (c.vendor, "Brackenvale");
        EXPECT_EQ (c.version, "1.6.0");
        EXPECT_EQ (c.sdkVersion, "VST 3.7.2");
        EXPECT_EQ (c.subCategories, "Fx");
        // 0x7FFFFFFF is the VST3 value for allowing any number of instances.
        EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (c.classFlags, 0u);
    }
}

TEST_F (HostedPlugin, ShowsTheParametersInOrderFollowedByTheFrameworksBypass)
{
    const auto& params = info->parameters;
    // The one extra entry is the framework's bypass, which must come after every table parameter
    // and is checked by name below.
    ASSERT_EQ (params.size(), mgl::parameterTable.size() + 1);

    for (size_t i = 0; i < mgl::parameterTable.size(); ++i)
    {
        const auto& spec = mgl::parameterTable[i];
        EXPECT_EQ (params[i].name, juce::String (spec.name.data(), spec.name.size())) << i;
        EXPECT_EQ (params[i].id, juce::String (spec.id.data(), spec.id.size())) << i;
    }

    EXPECT_EQ (params.back().name, "Bypass");

    struct Default { const char* id; const char* text; };
    // Defaults are found by ID through findParameterIndex, not by table position; the ASSERT stops
    // a missing ID (-1) from being used as an index.
    for (auto d : { Default { "verbAlgo", "Concert Hall L" }, Default { "decay", "2.50 s" },
                    Default { "pageNum", "0" }, Default { "eqHiCut", "12.0 kHz" } })
    {
        const auto index = morrowglass::findParameterIndex (*loaded->instance, d.id);
        ASSERT_GE (index, 0) << d.id;
        EXPECT_EQ (params[(size_t) index].defaultText, d.text) << d.id;
    }
}

TEST_F (HostedPlugin, NegotiatesStereoAndMonoIntoStereo)
{
    // The map is keyed by layout description, so at() throws and fails the test if a host layout
    // was never checked.
    std::map<juce::String, bool> accepted;
    for (const auto& check : info->layouts)
        accepted[check.description] = check.accepted;

    EXPECT_TRUE (accepted.at ("stereo -> stereo"));
    EXPECT_TRUE (accepted.at ("mono -> stereo"));
    EXPECT_FALSE (accepted.at ("stereo -> mono"));
    // VST3 disables a bus by deactivating it, and the framework's wrapper lets
    // a host deactivate any bus whatever the plug-in's layout rule says; the
    // plug-in then still runs with its last stereo input arrangement.
    EXPECT_TRUE (accepted.at ("disabled -> stereo"));
}

// What a VST3 validator reads: the program list through the component's unit
// information. An unnamed program fails its "Scan Programs" check.
TEST_F (HostedPlugin, HasOneProgramAndItHasAName)
{
    ASSERT_EQ (info->programNames.size(), 1);
    EXPECT_EQ (info->programNames[0], "Default");
}

TEST (HostedPluginLoading, RefusesMissingAndForeignPaths)
{
    const auto missing = morrowglass::loadPlugin (juce::File ("/nonexistent/Nothing.vst3"));
    EXPECT_FALSE (missing);
    EXPECT_TRUE (missing.error.startsWith ("no such file")) << missing.error;

    // The temp directory exists but is no VST3 bundle, so the loader refuses it with the second
    // message rather than the missing-file one.
    const auto foreign = morrowglass::loadPlugin (juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_FALSE (foreign);
    EXPECT_TRUE (foreign.error.startsWith ("not a loadable VST3 bundle")) << foreign.error;
}
