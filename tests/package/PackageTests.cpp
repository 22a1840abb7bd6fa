// The Debian package as a user gets it: written by `cpack -G DEB` from the
// build tree, unpacked with dpkg-deb into a temporary root (nothing touches
// the system), its control fields read back by dpkg-deb, and its own tool run
// on its own bundles.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <set>
#include <unistd.h>
#include <utility>

namespace
{
const juce::String productName ("Morrowglass Hall Reverb");

struct CommandResult
{
    int exitCode = -1;
    juce::String output; // standard output and standard error together
};

CommandResult run (const juce::StringArray& command, int timeoutMs = 120000)
{
    juce::ChildProcess process;
    CommandResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = (int) process.getExitCode();
    return result;
}

juce::String debianArchitecture()
{
    return run ({ MORROWGLASS_DPKG, "--print-architecture" }).output.trim();
}

struct DebianPackage : testing::Test
{
    static void SetUpTestSuite()
    {
        folder = new juce::File (juce::File::createTempFile ("morrowglass-package"));
        folder->createDirectory();

        packaging = new CommandResult (run ({ MORROWGLASS_CPACK, "--config", MORROWGLASS_CPACK_CONFIG, "-G", "DEB",
                                              "-B", folder->getChildFile ("out").getFullPathName() },
                                            600000));

        const auto debs = folder->getChildFile ("out").findChildFiles (juce::File::findFiles, false, "*.deb");
        package = new juce::File (debs.size() == 1 ? debs[0] : juce::File());

        if (package->existsAsFile())
            run ({ MORROWGLASS_DPKG_DEB, "-x", package->getFullPathName(), root().getFullPathName() });
    }

    static void TearDownTestSuite()
    {
        folder->deleteRecursively();
        delete folder;
        delete package;
        delete packaging;
        folder = package = nullptr;
        packaging = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ (packaging->exitCode, 0) << packaging->output;
        ASSERT_TRUE (package->existsAsFile()) << "no single .deb in " << folder->getFullPathName() << "\n" << packaging->output;
    }

    static juce::File root() { return folder->getChildFile ("root"); }
    static juce::File vst3Bundle() { return root().getChildFile ("usr/lib/vst3/" + productName + ".vst3"); }
    static juce::File lv2Bundle() { return root().getChildFile ("usr/lib/lv2/" + productName + ".lv2"); }
    static juce::File tool() { return root().getChildFile ("usr/bin/morrowglass"); }

    static juce::String field (const char* name)
    {
        return run ({ MORROWGLASS_DPKG_DEB, "-f", package->getFullPathName(), name }).output.trim();
    }

    static juce::File* folder;
    static juce::File* package;
    static CommandResult* packaging;
};

juce::File* DebianPackage::folder = nullptr;
juce::File* DebianPackage::package = nullptr;
CommandResult* DebianPackage::packaging = nullptr;
} // namespace

TEST_F (DebianPackage, IsNamedAndDescribedAsADebianPackageOfTheRelease)
{
    const auto arch = debianArchitecture();
    ASSERT_TRUE (arch.isNotEmpty());
    EXPECT_EQ (package->getFileName(), "morrowglass-hall_" MORROWGLASS_VERSION "_" + arch + ".deb");

    EXPECT_EQ (field ("Package"), "morrowglass-hall");
    EXPECT_EQ (field ("Version"), MORROWGLASS_VERSION);
    EXPECT_EQ (field ("Architecture"), arch);
    EXPECT_EQ (field ("Maintainer"), "Brackenvale <support@brackenvale.example>");
    EXPECT_EQ (field ("Section"), "sound");
    EXPECT_TRUE (field ("Description").startsWith ("stereo hall reverb plug-in (VST3 and LV2)\n ")) << field ("Description");

    // Worked out by dpkg-shlibdeps from the binaries: the C and C++ runtimes
    // at least, each with the lowest version the binaries need.
    const auto depends = field ("Depends");
    EXPECT_TRUE (depends.contains ("libc6 (>=")) << depends;
    EXPECT_TRUE (depends.contains ("libstdc++6 (>=")) << depends;
}

// Hosts search /usr/lib/vst3 and /usr/lib/lv2; the package holds the two
// bundles there, the tool in /usr/bin and the copyright file, nothing else.
TEST_F (DebianPackage, PutsTheArtefactsWhereHostsLook)
{
    std::set<juce::String> files;
    for (const auto& f : root().findChildFiles (juce::File::findFiles, true))
        files.insert (f.getRelativePathFrom (root()));

    const auto lv2Binaries = lv2Bundle().findChildFiles (juce::File::findFiles, false, "*.so");
    ASSERT_EQ (lv2Binaries.size(), 1);

    const std::set<juce::String> expected {
        "usr/bin/morrowglass",
        "usr/lib/vst3/" + productName + ".vst3/Contents/" MORROWGLASS_TARGET_ARCHITECTURE "-linux/" + productName + ".so",
        "usr/lib/lv2/" + productName + ".lv2/manifest.ttl",
        "usr/lib/lv2/" + productName + ".lv2/dsp.ttl",
        "usr/lib/lv2/" + productName + ".lv2/ui.ttl",
        "usr/lib/lv2/" + productName + ".lv2/" + lv2Binaries[0].getFileName(),
        "usr/share/doc/morrowglass-hall/copyright",
    };
    EXPECT_EQ (files, expected);

    EXPECT_EQ (access (tool().getFullPathName().toRawUTF8(), X_OK), 0) << "the tool is executable";

    // The bundle's manifest names the binary that sits beside it.
    EXPECT_TRUE (lv2Bundle().getChildFile ("manifest.ttl").loadFileAsString()
                     .contains ("lv2:binary <" + juce::URL::addEscapeChars (lv2Binaries[0].getFileName(), false) + ">"));

    const auto copyright = root().getChildFile ("usr/share/doc/morrowglass-hall/copyright").loadFileAsString();
    EXPECT_TRUE (copyright.contains ("GNU General Public License")) << "the product is GPL-3.0-or-later";
    EXPECT_TRUE (copyright.contains ("SIL Open Font License")) << "the font's licence travels with it";
}

TEST_F (DebianPackage, UnpackedToolLoadsTheUnpackedBundles)
{
    for (const auto& [bundle, format] : { std::pair { vst3Bundle(), "VST3" }, std::pair { lv2Bundle(), "LV2" } })
    {
        SCOPED_TRACE (format);
        const auto info = run ({ tool().getFullPathName(), "info", bundle.getFullPathName() });
        ASSERT_EQ (info.exitCode, 0) << info.output;

        const auto lines = juce::StringArray::fromLines (info.output);
        for (const auto& expected : { "Format:   " + juce::String (format), "Name:     " + productName,
                                      juce::String ("Vendor:   Brackenvale"), juce::String ("Version:  " MORROWGLASS_VERSION) })
            EXPECT_TRUE (lines.contains (expected)) << expected << "\n" << info.output;
    }

    // The stripped binaries of both formats still render the same bits.
    for (const auto& [bundle, output] : { std::pair { vst3Bundle(), "vst3.wav" }, std::pair { lv2Bundle(), "lv2.wav" } })
    {
        const auto ir = run ({ tool().getFullPathName(), "ir", folder->getChildFile (output).getFullPathName(), "--float",
                               "--hall", "Cathedral S", "--plugin", bundle.getFullPathName() });
        ASSERT_EQ (ir.exitCode, 0) << ir.output;
    }
    EXPECT_TRUE (folder->getChildFile ("lv2.wav").hasIdenticalContentTo (folder->getChildFile ("vst3.wav")));
}
