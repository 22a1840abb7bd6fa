// morrowglass: the command-line companion of Morrowglass Hall Reverb. It loads
// a VST3 or LV2 bundle through the framework's hosting for that format, so it
// sees the plug-in exactly as a DAW does.

#include "host/EditorSnapshot.h"
#include "host/OutputFiles.h"
#include "host/PluginHost.h"
#include "host/PluginInfo.h"
#include "PresetCommands.h"
#include "RenderCommands.h"

#include "Parameters.h"

#include <cstdlib>
#include <iostream>

namespace
{
constexpr const char* usageText = "usage: morrowglass info <bundle.vst3|bundle.lv2>\n"
                                  "       morrowglass snapshot [--scale S] <bundle.vst3> <output-dir>   (needs an X display: xvfb-run)\n"
                                  "       morrowglass render <input> <output.wav> [options]  (--help for the options)\n"
                                  "       morrowglass ir <output.wav> [options]              (--help for the options)\n"
                                  "       morrowglass presets                                (factory and user presets)\n"
                                  "       morrowglass make-demo <output.wav>\n";

// Asked-for help is the command's result: standard output, success.
bool isHelp (const juce::String& arg)
{
    return arg == "--help" || arg == "-h" || arg == "help";
}

int help (const char* text)
{
    std::cout << text;
    return 0;
}

int usage()
{
    std::cerr << usageText;
    return 2;
}

int fail (const juce::String& message)
{
    std::cerr << "morrowglass: " << message << "\n";
    return 1;
}

int runInfo (const juce::StringArray& args)
{
    if (args.size() == 1 && isHelp (args[0]))
        return help ("usage: morrowglass info <bundle.vst3>\n"
                     "Loads the bundle as a VST3 host does and prints what a host sees of it.\n");

    if (args.size() != 1)
        return usage();

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    auto loaded = morrowglass::loadPlugin (bundle);

    if (! loaded)
        return fail (loaded.error);

    std::cout << morrowglass::formatInfo (morrowglass::gatherInfo (bundle, *loaded.instance, loaded.description));
    return 0;
}
bool showsSomething (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);

    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            if (image.getPixelAt (x, y) != first)
                return true;

    return false;
}

// The folders from `folder` up that do not exist yet, deepest first.
juce::Array<juce::File> missingFolders (juce::File folder)
{
    juce::Array<juce::File> missing;
    while (! folder.exists() && folder.getParentDirectory() != folder)
    {
        missing.add (folder);
        folder = folder.getParentDirectory();
    }
    return missing;
}

// The editor's own settings (its default size) in a folder of the command's,
// for as long as the command runs: the pictures show the editor at 100 % of
// its layout (times --scale) whatever size the user last chose, and the
// user's settings are neither read nor written.
class PrivateSettingsFolder
{
public:
    PrivateSettingsFolder()
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateSettingsFolder() { folder.deleteRecursively(); }

private:
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("morrowglass-snapshot", {}, false) };
};

constexpr float smallestSnapshotScale = 1.0f;
constexpr float largestSnapshotScale = 2.0f;

// Opens the bundle's editor and writes one PNG per page. The page is switched
// the way a host would, by setting the page parameter, and on each page the
// pointer rests on one knob, so the picture shows its value bubble. With
// --scale the host passes that content scale, as on a high-density screen, and
// the pictures have that many pixels per logical pixel. Both pages are grabbed
// before anything is written, and a failed run leaves no folder behind.
int runSnapshot (const juce::StringArray& arguments)
{
    auto args = arguments;

    if (args.size() == 1 && isHelp (args[0]))
        return help ("usage: morrowglass snapshot [--scale S] <bundle.vst3> <output-dir>\n"
                     "Opens the bundle's editor (under an X display; try xvfb-run) and writes\n"
                     "editor-dashboard.png and editor-advanced.png into the folder, creating it if needed.\n"
                     "--scale S   draw the editor at S times its size, as a host does on a\n"
                     "            high-density screen (1 to 2, e.g. 1.5 or 2; default 1)\n");

    auto scale = 1.0f;

    if (const auto at = args.indexOf ("--scale"); at >= 0)
    {
        const auto text = args[at + 1];   // empty past the end
        scale = text.getFloatValue();

        if (text.isEmpty() || ! text.containsOnly ("0123456789.")
            || ! (scale >= smallestSnapshotScale && scale <= largestSnapshotScale))
        {
            std::cerr << "morrowglass: --scale takes a number from 1 to 2, not \"" << text << "\"\n";
            return 2;
        }

        args.removeRange (at, 2);
    }

    if (args.size() != 2)
        return usage();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto bundle = cwd.getChildFile (args[0]);
    const auto outputDir = cwd.getChildFile (args[1]);

    if (outputDir.existsAsFile())
        return fail (outputDir.getFullPathName() + " is a file, not a folder");

    const PrivateSettingsFolder settings;
    auto loaded = morrowglass::loadPlugin (bundle);

    if (! loaded)
        return fail (loaded.error);

    // The framework's LV2 hosting embeds the plug-in's own window, which
    // paints only when the host gives it idle time, and delivers the page
    // switch only when the plug-in runs; the pictures would not show the pages.
    if (morrowglass::isLv2 (*loaded.instance))
        return fail ("snapshot draws the editor of a VST3 bundle; " + bundle.getFileName() + " is an LV2 bundle");

    const auto& parameters = loaded.instance->getParameters();
    const int pageIndex = mgl::parameterIndex ("pageNum");

    if (pageIndex < 0 || pageIndex >= parameters.size())
        return fail ("the plug-in has no page parameter");

    auto& page = *parameters[pageIndex];
    page.setValueNotifyingHost (0.0f);

    morrowglass::OpenHostedEditor editor (*loaded.instance, {}, scale);

    if (! editor.isOpen())
        return fail ("the plug-in did not open its editor (is there an X display? try xvfb-run)");

    // Hovered: the centres of the decay knob and of the EQ hi-cut knob, in
    // the layout's logical pixels.
    struct Page { float value; juce::Point<float> hovered; const char* fileName; };
    const Page pages[] = { { 0.0f, { 400, 221 }, "editor-dashboard.png" }, { 1.0f, { 672, 160 }, "editor-advanced.png" } };
    std::vector<juce::Image> images;

    for (auto& [value, hovered, fileName] : pages)
    {
        page.setValueNotifyingHost (value);
        morrowglass::pumpMessageLoop (300);

        if (const auto error = editor.hover ((hovered * scale).roundToInt()); error.isNotEmpty())
            return fail (error);

        const auto grab = editor.grab();

        if (! grab.image.isValid())
            return fail (grab.error);

        if (! showsSomething (grab.image))
            return fail ("the editor window stayed blank");

        images.push_back (grab.image);
    }

    const auto created = missingFolders (outputDir);
    if (! outputDir.createDirectory())
        return fail ("cannot create " + outputDir.getFullPathName());

    auto written = [&]
    {
        morrowglass::OutputSet outputs;
        for (size_t i = 0; i < images.size(); ++i)
            if (auto result = outputs.addPng (outputDir.getChildFile (pages[i].fileName), images[i]); result.failed())
                return result;
        return outputs.commit();
    }();

    if (written.failed())
    {
        for (const auto& folder : created)
            folder.deleteFile(); // only while empty: nothing of the user's goes
        return fail (written.getErrorMessage());
    }

    for (auto& p : pages)
        std::cout << outputDir.getChildFile (p.fileName).getFullPathName() << "\n";

    return 0;
}

struct Command
{
    const char* name;
    int (*run) (const juce::StringArray& args);
};

const Command commands[] = {
    { "info", runInfo },
    { "snapshot", runSnapshot },
    { "render", morrowglass::cli::runRender },
    { "ir", morrowglass::cli::runImpulseResponse },
    { "presets", morrowglass::cli::runPresets },
    { "make-demo", morrowglass::cli::runMakeDemo },
};
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
        return usage();

    if (isHelp (args[0]))
        return help (usageText);

    const auto command = args[0];
    args.remove (0);

    for (auto& c : commands)
        if (command == c.name)
            return c.run (args);

    std::cerr << "morrowglass: unknown command \"" << command << "\"\n";
    return usage();
}
