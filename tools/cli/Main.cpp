// morrowglass: the command-line companion of Morrowglass Hall Reverb. It loads
// a VST3 bundle through the framework's VST3 hosting, so it sees the plug-in
// exactly as a DAW does.

#include "host/PluginHost.h"
#include "host/PluginInfo.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: morrowglass info <bundle.vst3>\n";
    return 2;
}

int fail (const juce::String& message)
{
    std::cerr << "morrowglass: " << message << "\n";
    return 1;
}

int runInfo (const juce::StringArray& args)
{
    if (args.size() != 1)
        return usage();

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    auto loaded = morrowglass::loadPlugin (bundle);

    if (! loaded)
        return fail (loaded.error);

    std::cout << morrowglass::formatInfo (morrowglass::gatherInfo (bundle, *loaded.instance, loaded.description));
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
        return usage();

    const auto command = args[0];
    args.remove (0);

    if (command == "info")
        return runInfo (args);

    return usage();
}
