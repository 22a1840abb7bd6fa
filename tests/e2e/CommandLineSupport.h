#pragma once

// Running the command-line tool as a child process, the way a user does, in
// a scratch folder the test prepares; and what that folder holds afterwards.

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morrowglass::testing
{
inline juce::File cli() { return juce::File (MORROWGLASS_CLI); }

// The most memory a render takes at 48 kHz, whatever the input's length, as
// the README states it.
constexpr long renderMemoryBoundMegabytes = 64;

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

// The command started without waiting for it, for tests that watch it run:
// its peak memory, or what an interrupt leaves behind. Its standard output
// and error go to `log`. Returns the process ID, or -1.
//
// It is started by fork() and exec, not posix_spawn: a child that shares the
// test's memory until its exec (as posix_spawn's does) inherits the test's
// peak resident set as its own. A forked child starts from the test's
// current resident set, so the peak that waitForCli() reports is the larger
// of that and the command's own: large buffers of the test must be freed
// before the command starts.
inline pid_t startCli (const juce::StringArray& args, const juce::File& workingDirectory, const juce::File& log)
{
    std::vector<std::string> strings { cli().getFullPathName().toStdString() };
    for (auto& a : args)
        strings.push_back ((a.startsWith ("@") ? workingDirectory.getChildFile (a.substring (1)).getFullPathName() : a).toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    const auto logPath = log.getFullPathName().toStdString();

    const auto pid = ::fork();
    if (pid == 0)
    {
        // Only what is safe between fork and exec.
        const auto fd = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            ::dup2 (fd, 1);
            ::dup2 (fd, 2);
        }
        ::execve (argv[0], argv.data(), environ);
        ::_exit (127);
    }
    return pid;
}

struct FinishedCli
{
    int exitCode = -1;    // -1 when a signal ended it
    int signal = 0;       // the signal that ended it, or 0
    long peakKilobytes = 0; // its largest resident set
};

inline FinishedCli waitForCli (pid_t pid)
{
    FinishedCli finished;
    int status = 0;
    struct rusage usage = {};
    if (::wait4 (pid, &status, 0, &usage) != pid)
        return finished;

    finished.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    finished.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    finished.peakKilobytes = usage.ru_maxrss;
    return finished;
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
