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
const juce::String packageVersion (MORROWGLASS_VERSION "-1"); // the release, then the Debian revision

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

        packaging = new CommandResult (makePackage (folder->getChildFile ("out")));
        package = new juce::File (theDebIn (folder->getChildFile ("out")));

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

    static CommandResult makePackage (const juce::File& outputFolder)
    {
        return run ({ MORROWGLASS_CPACK, "--config", MORROWGLASS_CPACK_CONFIG, "-G", "DEB", "-B", outputFolder.getFullPathName() }, 600000);
    }

    static juce::File theDebIn (const juce::File& outputFolder)
    {
        const auto debs = outputFolder.findChildFiles (juce::File::findFiles, false, "*.deb");
        return debs.size() == 1 ? debs[0] : juce::File();
    }

    static juce::File root() { return folder->getChildFile ("root"); }
    static juce::File vst3Bundle() { return root().getChildFile ("usr/lib/vst3/" + productName + ".vst3"); }
    static juce::File lv2Bundle() { return root().getChildFile ("usr/lib/lv2/morrowglass-hall.lv2"); }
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
    EXPECT_EQ (package->getFileName(), "morrowglass-hall_" + packageVersion + "_" + arch + ".deb");

    EXPECT_EQ (field ("Package"), "morrowglass-hall");
    EXPECT_EQ (field ("Version"), packageVersion) << "not a native package: the release and a Debian revision";
    EXPECT_EQ (field ("Architecture"), arch);
    EXPECT_EQ (field ("Maintainer"), "Brackenvale <support@brackenvale.example>");
    EXPECT_EQ (field ("Section"), "sound");
    EXPECT_TRUE (field ("Description").startsWith ("stereo hall reverb plug-in (VST3 and LV2)\n ")) << field ("Description");

    // Worked out by dpkg-shlibdeps from the binaries: the C and C++ runtimes
    // at least, each with the lowest version the binaries need.
    const auto depends = field ("Depends");
    EXPECT_TRUE (depends.contains ("libc6 (>=")) << depends;
    EXPECT_TRUE (depends.contains ("libstdc++6 (>=")) << depends;

    // The X11 libraries the framework opens while it runs, which no binary
    // links: the editors need them.
    const auto names = juce::StringArray::fromTokens (depends.removeCharacters (" "), ",", "");
    for (const auto* library : { "libxext6", "libxcursor1", "libxinerama1", "libxrandr2", "libxrender1", "libxss1" })
        EXPECT_TRUE (names.contains (library)) << library << " in " << depends;
}

// What a Debian packager checks before signing: lintian finds no error and no
// warning (it wants a changelog, a manual page, hardened binaries...).
TEST_F (DebianPackage, LintianFindsNoErrorOrWarning)
{
    const auto lintian = run ({ MORROWGLASS_LINTIAN, package->getFullPathName() }, 600000);
    ASSERT_NE (lintian.exitCode, -1) << lintian.output;

    juce::StringArray tags;
    for (const auto& line : juce::StringArray::fromLines (lintian.output))
        if (line.startsWith ("E: ") || line.startsWith ("W: "))
            tags.add (line);

    EXPECT_TRUE (tags.isEmpty()) << tags.joinIntoString ("\n");
}

// Debian's hardening: read-only relocations bound when loaded, and the
// fortified versions of the C library's buffer functions.
TEST_F (DebianPackage, BinariesAreHardened)
{
    const auto lv2Binaries = lv2Bundle().findChildFiles (juce::File::findFiles, false, "*.so");
    ASSERT_EQ (lv2Binaries.size(), 1);

    for (const auto& binary : { tool(), vst3Bundle().getChildFile ("Contents/" MORROWGLASS_TARGET_ARCHITECTURE "-linux/" + productName + ".so"), lv2Binaries[0] })
    {
        SCOPED_TRACE (binary.getFullPathName());
        const auto dynamic = run ({ MORROWGLASS_READELF, "--dynamic", "--program-headers", "--dyn-syms", "--wide", binary.getFullPathName() });
        ASSERT_EQ (dynamic.exitCode, 0) << dynamic.output;
        EXPECT_TRUE (dynamic.output.contains ("GNU_RELRO"));
        EXPECT_TRUE (dynamic.output.contains ("BIND_NOW"));
        EXPECT_TRUE (dynamic.output.contains ("__stack_chk_fail"));
        EXPECT_TRUE (dynamic.output.contains ("_chk@")) << "fortified calls";
    }
}

// The package is made from the build's files and the changelog's date alone:
// made twice, it is the same file.
TEST_F (DebianPackage, IsTheSameWhenMadeAgain)
{
    const auto again = folder->getChildFile ("again");
    const auto result = makePackage (again);
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (theDebIn (again).hasIdenticalContentTo (*package));
}

// Hosts search /usr/lib/vst3 and /usr/lib/lv2; the package holds the two
// bundles there, the tool in /usr/bin with its manual page, the copyright
// file, the changelog and lintian's override, nothing else.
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
        "usr/lib/lv2/morrowglass-hall.lv2/manifest.ttl",
        "usr/lib/lv2/morrowglass-hall.lv2/dsp.ttl",
        "usr/lib/lv2/morrowglass-hall.lv2/ui.ttl",
        "usr/lib/lv2/morrowglass-hall.lv2/presets.ttl",
        "usr/lib/lv2/morrowglass-hall.lv2/morrowglass-hall.so",
        "usr/share/doc/morrowglass-hall/copyright",
        "usr/share/doc/morrowglass-hall/changelog.Debian.gz",
        "usr/share/man/man1/morrowglass.1.gz",
        "usr/share/lintian/overrides/morrowglass-hall",
    };
    EXPECT_EQ (files, expected);

    // The manual page is the tool's help, its sub-commands' options included.
    juce::FileInputStream compressed (root().getChildFile ("usr/share/man/man1/morrowglass.1.gz"));
    juce::GZIPDecompressorInputStream page (&compressed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    const auto manual = page.readEntireStreamAsString();
    EXPECT_TRUE (manual.contains (".TH MORROWGLASS")) << manual.substring (0, 400);
    EXPECT_TRUE (manual.contains ("RENDER OPTIONS")) << manual.substring (0, 400);
    EXPECT_TRUE (manual.contains ("--save-state"));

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
