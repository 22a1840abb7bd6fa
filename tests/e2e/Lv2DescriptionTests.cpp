// The LV2 bundle's description as an LV2 host reads it: the Turtle files the
// build wrote next to the plug-in, parsed by Debian's serdi rather than by the
// framework that wrote them.
#include "TurtleGraph.h"

#include "Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
const std::string pluginUri = MORROWGLASS_LV2_URI;

namespace ns
{
const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
const std::string atom = "http://lv2plug.in/ns/ext/atom#";
const std::string patch = "http://lv2plug.in/ns/ext/patch#";
const std::string state = "http://lv2plug.in/ns/ext/state#";
const std::string doap = "http://usefulinc.com/ns/doap#";
const std::string foaf = "http://xmlns.com/foaf/0.1/";
} // namespace ns

juce::File bundle() { return juce::File (MORROWGLASS_TEST_LV2_BUNDLE); }

std::string toStd (std::string_view text) { return std::string (text.data(), text.size()); }

struct Lv2Description : testing::Test
{
    static void SetUpTestSuite()
    {
        manifest = new TurtleGraph (TurtleGraph::read (bundle().getChildFile ("manifest.ttl")));
        dsp = new TurtleGraph (TurtleGraph::read (bundle().getChildFile ("dsp.ttl")));
    }

    static void TearDownTestSuite()
    {
        delete manifest;
        delete dsp;
        manifest = dsp = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE (manifest->error.isEmpty()) << manifest->error;
        ASSERT_TRUE (dsp->error.isEmpty()) << dsp->error;
    }

    static float number (const std::string& literal)
    {
        return juce::String (literal).getFloatValue();
    }

    static TurtleGraph* manifest;
    static TurtleGraph* dsp;
};

TurtleGraph* Lv2Description::manifest = nullptr;
TurtleGraph* Lv2Description::dsp = nullptr;
} // namespace

// serdi resolves the manifest's relative references against the file's own
// location, so they come back as file URIs.
TEST_F (Lv2Description, ManifestNamesThePluginItsBinaryAndItsDescription)
{
    auto fileIn = [] (const std::string& reference) { return juce::URL (juce::String (reference)).getLocalFile(); };

    EXPECT_TRUE (manifest->has (pluginUri, ns::rdf + "type", ns::lv2 + "Plugin"));
    EXPECT_EQ (fileIn (manifest->object (pluginUri, ns::rdfs + "seeAlso")), bundle().getChildFile ("dsp.ttl"));

    const auto binary = fileIn (manifest->object (pluginUri, ns::lv2 + "binary"));
    EXPECT_EQ (binary.getParentDirectory(), bundle());
    EXPECT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
}

TEST_F (Lv2Description, CarriesTheIdentityOfTheVst3)
{
    EXPECT_EQ (dsp->object (pluginUri, ns::doap + "name"), "Morrowglass Hall Reverb");

    const auto maintainer = dsp->object (pluginUri, ns::doap + "maintainer");
    EXPECT_EQ (dsp->object (maintainer, ns::foaf + "name"), "Brackenvale");

    const auto release = dsp->object (pluginUri, ns::doap + "release");
    EXPECT_EQ (dsp->object (release, ns::doap + "revision"), "1.6.0");

    // LV2 versions have no major number: 1.6.0 is minor 6, micro 0 (even
    // minor numbers are releases).
    EXPECT_EQ (dsp->object (pluginUri, ns::lv2 + "minorVersion"), "6");
    EXPECT_EQ (dsp->object (pluginUri, ns::lv2 + "microVersion"), "0");

    // Saving and restoring go through the state extension.
    EXPECT_TRUE (dsp->has (pluginUri, ns::lv2 + "extensionData", ns::state + "interface"));
}

TEST_F (Lv2Description, DeclaresEveryParameterWithOurNameRangeAndDefault)
{
    const auto writable = dsp->objects (pluginUri, ns::patch + "writable");
    EXPECT_EQ (writable.size(), mgl::parameterTable.size());

    for (const auto& spec : mgl::parameterTable)
    {
        const auto iri = pluginUri + ":" + toStd (spec.id);
        SCOPED_TRACE (iri);

        EXPECT_NE (std::find (writable.begin(), writable.end(), iri), writable.end()) << "writable by the host";
        EXPECT_TRUE (dsp->has (iri, ns::rdf + "type", ns::lv2 + "Parameter"));
        EXPECT_TRUE (dsp->has (iri, ns::rdfs + "range", ns::atom + "Float"));
        EXPECT_EQ (dsp->object (iri, ns::rdfs + "label"), toStd (spec.name));
        EXPECT_FLOAT_EQ (number (dsp->object (iri, ns::lv2 + "minimum")), spec.start);
        EXPECT_FLOAT_EQ (number (dsp->object (iri, ns::lv2 + "maximum")), spec.end);
        EXPECT_FLOAT_EQ (number (dsp->object (iri, ns::lv2 + "default")), spec.defaultValue);
    }
}

// Scale points are read against the parameter's minimum and maximum, 0 and
// 23: each hall's name must sit on its own index.
TEST_F (Lv2Description, HallSelectorListsTheHallsAtTheirIndices)
{
    const auto algo = pluginUri + ":verbAlgo";
    EXPECT_TRUE (dsp->has (algo, ns::lv2 + "portProperty", ns::lv2 + "enumeration"));

    std::map<float, std::string> labelAt;
    for (const auto& point : dsp->objects (algo, ns::lv2 + "scalePoint"))
        labelAt[number (dsp->object (point, ns::rdf + "value"))] = dsp->object (point, ns::rdfs + "label");

    ASSERT_EQ (labelAt.size(), mgl::hallNames.size());
    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
        EXPECT_EQ (labelAt[(float) i], toStd (mgl::hallNames[i])) << "index " << i;
}

TEST_F (Lv2Description, HasStereoAudioInAndOut)
{
    std::vector<std::string> inputs, outputs;
    std::vector<int> indices;

    for (const auto& port : dsp->objects (pluginUri, ns::lv2 + "port"))
    {
        if (! dsp->has (port, ns::rdf + "type", ns::lv2 + "AudioPort"))
            continue;

        indices.push_back (std::stoi (dsp->object (port, ns::lv2 + "index")));
        (dsp->has (port, ns::rdf + "type", ns::lv2 + "InputPort") ? inputs : outputs).push_back (dsp->object (port, ns::lv2 + "symbol"));
    }

    EXPECT_EQ (inputs, (std::vector<std::string> { "audio_in_1", "audio_in_2" }));
    EXPECT_EQ (outputs, (std::vector<std::string> { "audio_out_1", "audio_out_2" }));
    std::sort (indices.begin(), indices.end());
    EXPECT_EQ (indices, (std::vector<int> { 0, 1, 2, 3 }));
}
