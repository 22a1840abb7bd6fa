/*
 * Collects what a host learns on loading a plug-in into a PluginInfo, prints it as aligned text,
 * and finds a hosted parameter by one of our string IDs. gatherInfo and findParameterIndex both
 * name parameters through stringIdFor. For LV2 it cuts our ID out of the host's symbol or URI. For
 * a VST3 instance named as ours it takes the ID from the parameter's position in
 * mgl::parameterTable. For any other plug-in it uses the host's own ID.
 */
#include "PluginInfo.h"

#include "PluginHost.h"

#include "Parameters.h"

namespace morrowglass
{
namespace
{
// Only an instance reporting exactly this name has its IDs taken from table positions; any other
// VST3 plug-in keeps the host's IDs.
constexpr const char* ourPluginName = "Morrowglass Hall Reverb";

juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// An LV2 host sees each parameter as the URI <plug-in URI>:<our ID> and
// lists them in the order of those URIs.
juce::String lv2StringId (const juce::AudioPluginInstance& instance, const juce::HostedAudioProcessorParameter& parameter)
{
    // A control port is named by its symbol, a property by its URI: both end in our ID.
    const auto prefix = "des:" + instance.getPluginDescription().fileOrIdentifier + ":";
    // The prefix test needs the exact spelling "des:<fileOrIdentifier>:", so an ID with another
    // prefix comes back whole.
    const auto id = parameter.getParameterID();

    // A control port ID such as "sym:mix" yields "mix" by dropping the first four characters.
    if (id.startsWith ("sym:"))
        return id.substring (4);

    return id.startsWith (prefix) ? id.substring (prefix.length()) : id;
}

// A VST3 host only sees numeric parameter IDs; ours are recovered from their
// position, which the plug-in fixes through the same table.
juce::String stringIdFor (const juce::AudioPluginInstance& instance, int index)
{
    if (isLv2 (instance))
    {
        // A parameter that is not a hosted one gets an empty ID.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (instance.getParameters()[index]);
        return hosted != nullptr ? lv2StringId (instance, *hosted) : juce::String();
    }

    // Indices past the table's end, such as extra parameters a host adds, fall through to the
    // host's ID.
    if (instance.getName() == ourPluginName && juce::isPositiveAndBelow (index, (int) mgl::parameterTable.size()))
    {
        const auto id = mgl::parameterTable[(size_t) index].id;
        return juce::String (id.data(), id.size());
    }

    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (instance.getParameters()[index]))
        return hosted->getParameterID();

    return {};
}
} // namespace

std::vector<std::pair<juce::String, juce::AudioProcessor::BusesLayout>> standardLayouts()
{
    using Set = juce::AudioChannelSet;
    return { { "stereo -> stereo", makeLayout (Set::stereo(), Set::stereo()) },
             { "mono -> stereo", makeLayout (Set::mono(), Set::stereo()) },
             { "stereo -> mono", makeLayout (Set::stereo(), Set::mono()) },
             { "disabled -> stereo", makeLayout (Set::disabled(), Set::stereo()) } };
}

PluginInfo gatherInfo (const juce::File& bundle, juce::AudioPluginInstance& instance,
                       const juce::PluginDescription& description)
{
    PluginInfo info;
    info.format = description.pluginFormatName;
    info.name = instance.getName();
    info.vendor = description.manufacturerName;
    info.version = description.version;
    info.category = description.category;

    // Each layout is only asked about, not applied, so the instance's current layout is unchanged
    // after the loop.
    for (const auto& [label, layout] : standardLayouts())
        info.layouts.push_back ({ label, instance.checkBusesLayoutSupported (layout) });

    if (isLv2 (instance))
    {
        // An LV2 host lists the bundle's presets as programs; the release is
        // read from the description itself.
        for (int i = 0; i < instance.getNumPrograms(); ++i)
            info.programNames.add (instance.getProgramName (i));

        info.lv2 = readLv2Bundle (bundle);
        // The version from the plug-in description is replaced by the release read from the
        // bundle's own files.
        info.version = info.lv2.release;
    }
    else
    {
        // The framework's hosting lists programs only through a program-change
        // parameter; a host reading the unit information sees the program list.
        info.programNames = readProgramNames (instance);
        // Factory details are read from the bundle on disk, not from the loaded instance.
        info.factory = readFactory (bundle);
    }

    info.tailSeconds = instance.getTailLengthSeconds();

    const auto& params = instance.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        const auto defaultValue = p->getDefaultValue();
        // The default is given in the host's normalised 0...1 form, and its text is how the
        // plug-in itself prints that value. Names and texts are capped at 1024 characters.
        info.parameters.push_back ({ i, p->getName (1024), defaultValue, p->getText (defaultValue, 1024),
                                     stringIdFor (instance, i) });
    }

    return info;
}

juce::String formatInfo (const PluginInfo& info)
{
    juce::String text;
    auto line = [&text] (const juce::String& s) { text << s << "\n"; };

    line ("Format:   " + info.format);
    line ("Name:     " + info.name);
    line ("Vendor:   " + info.vendor);
    line ("Version:  " + info.version);
    line ("Category: " + info.category);
    line ("Bus layouts:");
    for (const auto& check : info.layouts)
        line ("  " + check.description.paddedRight (' ', 20) + (check.accepted ? "accepted" : "refused"));

    line ("Programs: " + juce::String (info.programNames.size()));
    for (int i = 0; i < info.programNames.size(); ++i)
        line ("  " + juce::String (i) + ": \"" + info.programNames[i] + "\"");

    // The choice of extra lines depends on the format name copied from the description in
    // gatherInfo.
    if (info.format == "LV2")
    {
        line ("URI:      " + info.lv2.uri);
        line ("LV2:      version " + juce::String (info.lv2.minorVersion) + "." + juce::String (info.lv2.microVersion)
              + ", audio ports " + juce::String (info.lv2.audioInputs) + " in, " + juce::String (info.lv2.audioOutputs) + " out");
    }
    else
    {
        line ("Factory:  " + info.factory.vendor + ", " + info.factory.url + ", " + info.factory.email);
        for (const auto& c : info.factory.classes)
            line ("  class \"" + c.category + "\" " + juce::String::toHexString (c.classId.getData(), (int) c.classId.getSize(), 0)
                  + " \"" + c.subCategories + "\" " + c.sdkVersion);
    }

    line ("Tail:     " + juce::String (info.tailSeconds) + " s");
    line ("Parameters: " + juce::String ((int) info.parameters.size()));
    // The header's column widths (7, 15, 16, 10) match the padding of each parameter row below, so
    // the columns line up.
    line ("  index  " + juce::String ("id").paddedRight (' ', 15) + juce::String ("name").paddedRight (' ', 16)
          + juce::String ("default").paddedRight (' ', 10) + "default text");

    for (const auto& p : info.parameters)
        line ("  " + juce::String (p.index).paddedRight (' ', 7) + p.id.paddedRight (' ', 15)
              + p.name.paddedRight (' ', 16) + juce::String (p.defaultValue, 6).paddedRight (' ', 10) + p.defaultText);

    return text;
}

int findParameterIndex (const juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto& params = instance.getParameters();
    // Every parameter's ID is worked out again on each call, and the lowest matching index wins.
    // An ID that no parameter carries gives -1, which applySettings treats as a missing parameter.
    for (int i = 0; i < params.size(); ++i)
        if (stringIdFor (instance, i) == id)
            return i;

    return -1;
}
} // namespace morrowglass
