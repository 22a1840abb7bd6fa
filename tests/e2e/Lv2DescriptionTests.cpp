// The LV2 bundle's description as an LV2 host reads it: the Turtle files the
// build wrote next to the plug-in, parsed by Debian's serdi rather than by the
// framework that wrote them.
#include "TurtleGraph.h"

#include "Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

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
const std::string units = "http://lv2plug.in/ns/extensions/units#";
const std::string pprop = "http://lv2plug.in/ns/ext/port-props#";
const std::string pset = "http://lv2plug.in/ns/ext/presets#";
} // namespace ns

juce::File bundle() { return juce::File (MORROWGLASS_TEST_LV2_BUNDLE); }

std::string toStd (std::string_view text) { return std::string (text.data(), text.size()); }

struct Lv2Description : testing::Test
{
    static void SetUpTestSuite()
    {
        manifest = new TurtleGraph (TurtleGraph::read (bundle().getChildFile ("manifest.ttl")));
        dsp = new TurtleGraph (TurtleGraph::read (bundle().getChildFile ("dsp.ttl")));
        presets = new TurtleGraph (TurtleGraph::read (bundle().getChildFile ("presets.ttl")));
    }

    static void TearDownTestSuite()
    {
        delete manifest;
        delete dsp;
        delete presets;
        manifest = dsp = presets = nullptr;
    }

    void SetUp() override
    {
        for (const auto* graph : { manifest, dsp, presets })
            ASSERT_TRUE (graph->error.isEmpty()) << graph->error;
    }

    // Turtle numbers are read as a host reads them, to the float.
    static float number (const std::string& literal)
    {
        return std::strtof (literal.c_str(), nullptr);
    }

    // The plug-in's control port with this symbol, or an empty string.
    static std::string portWithSymbol (std::string_view symbol)
    {
        for (const auto& port : dsp->objects (pluginUri, ns::lv2 + "port"))
            if (dsp->object (port, ns::lv2 + "symbol") == toStd (symbol) && dsp->has (port, ns::rdf + "type", ns::lv2 + "ControlPort"))
                return port;

        return {};
    }

    static TurtleGraph* manifest;
    static TurtleGraph* dsp;
    static TurtleGraph* presets;
};

TurtleGraph* Lv2Description::manifest = nullptr;
TurtleGraph* Lv2Description::dsp = nullptr;
TurtleGraph* Lv2Description::presets = nullptr;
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

    // LV2 hosts and tools split paths at spaces (lv2_validate does).
    EXPECT_FALSE (bundle().getFileName().containsChar (' ')) << bundle().getFileName();
    EXPECT_FALSE (binary.getFileName().containsChar (' ')) << binary.getFileName();
}

TEST_F (Lv2Description, CarriesTheIdentityOfTheVst3AndItsClassAndLicence)
{
    EXPECT_EQ (dsp->object (pluginUri, ns::doap + "name"), "Morrowglass Hall Reverb");
    EXPECT_TRUE (dsp->has (pluginUri, ns::rdf + "type", ns::lv2 + "ReverbPlugin")) << "hosts file it under reverbs";
    EXPECT_TRUE (dsp->has (pluginUri, ns::rdf + "type", ns::doap + "Project"));
    EXPECT_EQ (dsp->object (pluginUri, ns::doap + "license"), "http://spdx.org/licenses/GPL-3.0-or-later");

    const auto maintainer = dsp->object (pluginUri, ns::doap + "maintainer");
    EXPECT_EQ (dsp->object (maintainer, ns::foaf + "name"), "Brackenvale");
    EXPECT_EQ (dsp->object (maintainer, ns::foaf + "mbox"), "mailto:support@brackenvale.example");

    const auto release = dsp->object (pluginUri, ns::doap + "release");
    EXPECT_EQ (dsp->object (release, ns::doap + "revision"), "1.6.0");

    // LV2 versions have no major number: 1.6.0 is minor 6, micro 0 (even
    // minor numbers are releases).
    EXPECT_EQ (dsp->object (pluginUri, ns::lv2 + "minorVersion"), "6");
    EXPECT_EQ (dsp->object (pluginUri, ns::lv2 + "microVersion"), "0");

    // Saving and restoring go through the state extension; no feature is
    // required, so hosts that offer none (lv2apply) run it too.
    EXPECT_TRUE (dsp->has (pluginUri, ns::lv2 + "extensionData", ns::state + "interface"));
    EXPECT_TRUE (dsp->objects (pluginUri, ns::lv2 + "requiredFeature").empty());
}

// Every parameter is a property hosts can read and follow; none is written
// through properties, so hosts offer no duplicate of the control ports.
TEST_F (Lv2Description, DescribesEveryParameterAsAReadableProperty)
{
    const auto readable = dsp->objects (pluginUri, ns::patch + "readable");
    EXPECT_EQ (readable.size(), mgl::parameterTable.size());
    EXPECT_TRUE (dsp->objects (pluginUri, ns::patch + "writable").empty());

    for (const auto& spec : mgl::parameterTable)
    {
        const auto iri = pluginUri + ":" + toStd (spec.id);
        SCOPED_TRACE (iri);

        EXPECT_NE (std::find (readable.begin(), readable.end(), iri), readable.end());
        EXPECT_TRUE (dsp->has (iri, ns::rdf + "type", ns::lv2 + "Parameter"));
        EXPECT_TRUE (dsp->has (iri, ns::rdfs + "range", ns::atom + "Float"));
        EXPECT_EQ (dsp->object (iri, ns::rdfs + "label"), toStd (spec.name));
        EXPECT_FLOAT_EQ (number (dsp->object (iri, ns::lv2 + "minimum")), spec.start);
        EXPECT_FLOAT_EQ (number (dsp->object (iri, ns::lv2 + "maximum")), spec.end);
        EXPECT_FLOAT_EQ (number (dsp->object (iri, ns::lv2 + "default")), spec.defaultValue);
    }
}

// The control ports a host offers: the 21 parameters a user sets, with their
// units and scales; the internal ones have none.
TEST_F (Lv2Description, OffersTheUsersParametersAsControlPortsWithUnitsAndScales)
{
    struct Expected
    {
        std::string_view id;
        std::string unit; // in the units namespace, or empty
        bool logarithmic;
    };

    const Expected expected[] {
        { "verbAlgo", "", false },           { "focusStrength", "pc", false },   { "focusRecovery", "ms", true },
        { "preDelay", "ms", false },         { "decay", "s", true },             { "diffusion", "pc", false },
        { "colorAir", "pc", false },         { "colorWarmth", "pc", false },     { "roomSize", "pc", false },
        { "width", "pc", false },            { "dampingHiFreq", "hz", true },    { "dampingHiMult", "coef", false },
        { "dampingLoFreq", "hz", true },     { "dampingLoMult", "coef", false }, { "modRate", "hz", true },
        { "modDepth", "pc", false },         { "eqHiCut", "hz", true },          { "eqLoCut", "hz", true },
        { "inputGain", "db", false },        { "mix", "pc", false },             { "outputGain", "db", false },
    };

    std::set<std::string_view> withPorts;
    for (const auto& e : expected)
    {
        SCOPED_TRACE (toStd (e.id));
        const auto& spec = mgl::parameterTable[(size_t) mgl::parameterIndex (e.id)];
        const auto port = portWithSymbol (e.id);
        ASSERT_FALSE (port.empty());
        withPorts.insert (e.id);

        EXPECT_TRUE (dsp->has (port, ns::rdf + "type", ns::lv2 + "InputPort"));
        EXPECT_EQ (dsp->object (port, ns::lv2 + "name"), toStd (spec.name));
        EXPECT_EQ (number (dsp->object (port, ns::lv2 + "minimum")), spec.start);
        EXPECT_EQ (number (dsp->object (port, ns::lv2 + "maximum")), spec.end);
        EXPECT_FLOAT_EQ (number (dsp->object (port, ns::lv2 + "default")), spec.defaultValue);
        EXPECT_EQ (dsp->object (port, ns::units + "unit"), e.unit.empty() ? "" : ns::units + e.unit);
        EXPECT_EQ (dsp->has (port, ns::lv2 + "portProperty", ns::pprop + "logarithmic"), e.logarithmic);
        EXPECT_EQ (dsp->object (port, ns::lv2 + "designation"), pluginUri + ":" + toStd (e.id)) << "the property that reports it";
    }

    for (const auto& spec : mgl::parameterTable)
    {
        if (withPorts.count (spec.id) == 0)
        {
            EXPECT_TRUE (portWithSymbol (spec.id).empty()) << spec.id << " is internal";
        }
    }

    EXPECT_EQ (withPorts.size(), 21u);
}

// Scale points are read against the port's minimum and maximum, 0 and 23:
// each hall's name must sit on its own index.
TEST_F (Lv2Description, HallSelectorListsTheHallsAtTheirIndices)
{
    const auto algo = portWithSymbol ("verbAlgo");
    ASSERT_FALSE (algo.empty());
    EXPECT_TRUE (dsp->has (algo, ns::lv2 + "portProperty", ns::lv2 + "enumeration"));
    EXPECT_TRUE (dsp->has (algo, ns::lv2 + "portProperty", ns::lv2 + "integer"));

    std::map<float, std::string> labelAt;
    for (const auto& point : dsp->objects (algo, ns::lv2 + "scalePoint"))
        labelAt[number (dsp->object (point, ns::rdf + "value"))] = dsp->object (point, ns::rdfs + "label");

    ASSERT_EQ (labelAt.size(), mgl::hallNames.size());
    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
        EXPECT_EQ (labelAt[(float) i], toStd (mgl::hallNames[i])) << "index " << i;

    // No property carries port properties or scale points.
    EXPECT_TRUE (dsp->objects (pluginUri + ":verbAlgo", ns::lv2 + "portProperty").empty());
}

// Each hall is a preset of port values a host applies to its own controls:
// the hall selector on the hall, and the values the hall writes.
TEST_F (Lv2Description, OffersEachHallAsAPresetOfPortValues)
{
    std::map<std::string, std::string> presetByLabel;
    for (const auto& t : manifest->triples)
        if (t.predicate == ns::rdf + "type" && t.object == ns::pset + "Preset")
        {
            EXPECT_EQ (manifest->object (t.subject, ns::lv2 + "appliesTo"), pluginUri);
            presetByLabel[manifest->object (t.subject, ns::rdfs + "label")] = t.subject;
        }

    ASSERT_EQ (presetByLabel.size(), mgl::hallNames.size()) << "one preset per hall, no empty \"Default\"";

    for (size_t i = 0; i < mgl::hallNames.size(); ++i)
    {
        const auto preset = presetByLabel[toStd (mgl::hallNames[i])];
        SCOPED_TRACE (preset);
        std::map<std::string, float> values;
        for (const auto& port : presets->objects (preset, ns::lv2 + "port"))
            values[presets->object (port, ns::lv2 + "symbol")] = number (presets->object (port, ns::pset + "value"));

        EXPECT_EQ (values["verbAlgo"], (float) i);
        EXPECT_EQ (values.count ("decay"), 1u);
        EXPECT_EQ (values.count ("mix"), 0u) << "a hall leaves the mix alone";
        for (const auto& [symbol, value] : values)
            EXPECT_FALSE (portWithSymbol (symbol).empty()) << symbol << ": presets set control ports only";
    }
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

// The editor may be resized: an LV2 host lets the user resize its window (and
// the plug-in keeps it at 2:1 within its limits) and passes its scale factor.
TEST_F (Lv2Description, TheEditorMayBeResizedAndScaled)
{
    const auto ui = TurtleGraph::read (bundle().getChildFile ("ui.ttl"));
    ASSERT_TRUE (ui.error.isEmpty()) << ui.error;

    const std::string uiNs = "http://lv2plug.in/ns/extensions/ui#";
    const std::string options = "http://lv2plug.in/ns/ext/options#";
    const auto uiUri = pluginUri + ":UI";

    EXPECT_TRUE (ui.has (uiUri, ns::lv2 + "optionalFeature", uiNs + "resize"));
    EXPECT_FALSE (ui.has (uiUri, ns::lv2 + "optionalFeature", uiNs + "noUserResize"));
    EXPECT_TRUE (ui.has (uiUri, options + "supportedOption", uiNs + "scaleFactor"));
}
