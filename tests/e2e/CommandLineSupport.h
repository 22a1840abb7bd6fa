#pragma once

// Running the command-line tool as a child process, the way a user does, in
// a scratch folder the test prepares; and what that folder holds afterwards.

#include <juce_core/juce_core.h>

#include <functional>
#include <string_view>

namespace morrowglass::testing
{
inline juce::File cli() { return juce::File (MORROWGLASS_CLI); }

struct CommandResult
{
    int exitCode = -1;
    bool timedOut = false;
    juce::String output; // standard output and standard error together
};

// Arguments starting with '@' are files in `workingDirectory`. ChildProcess
// has no working directory of its own, so they are made absolute instead.
inline CommandResult runCli (const juce::StringArray& args, const juce::File& workingDirectory, int timeoutMs = 60000)
{
    juce::StringArray command { cli().getFullPathName() };
    for (auto& a : args)
        command.add (a.startsWith ("@") ? workingDirectory.getChildFile (a.substring (1)).getFullPathName() : a);

    juce::ChildProcess process;
    CommandResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    // A command that hangs is a failure of its own, not a stuck test run. The
    // tool's messages are far smaller than a pipe's buffer, so waiting before
    // reading cannot block the child.
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        result.timedOut = true;
        process.kill();
        return result;
    }

    result.output = process.readAllProcessOutput();
    result.exitCode = (int) process.getExitCode();
    return result;
}

// A scratch directory that disappears with the test.
struct Scratch
{
    Scratch() { directory.createDirectory(); }
    ~Scratch() { directory.deleteRecursively(); }
    juce::File operator[] (const char* name) const { return directory.getChildFile (name); }

    juce::StringArray entries() const
    {
        // Hidden files included: that is where temporary files would stay.
        juce::StringArray names;
        for (const auto& f : directory.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    // Every entry with a digest of its content, to show that nothing changed.
    juce::StringArray entriesWithContent() const
    {
        juce::StringArray described;
        for (const auto& name : entries())
        {
            const auto file = directory.getChildFile (name);
            juce::MemoryBlock data;
            if (file.existsAsFile())
                file.loadFileAsData (data);
            described.add (name + " " + juce::String::toHexString ((juce::int64) data.getSize()) + " "
                           + juce::String::toHexString ((juce::int64) std::hash<std::string_view> {} (
                               std::string_view (static_cast<const char*> (data.getData()), data.getSize()))));
        }
        return described;
    }

    juce::File directory = juce::File::createTempFile ("morrowglass-cli");
};
} // namespace morrowglass::testing
