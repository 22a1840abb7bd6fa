#include "OutputFiles.h"

#include "InterruptCleanup.h"
#include "WavFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace morrowglass
{
namespace
{
juce::Result fail (const juce::File& file, const juce::String& why)
{
    return juce::Result::fail ("cannot write " + file.getFullPathName() + ": " + why);
}

struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator== (const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The identity of an existing file, links followed.
std::optional<FileIdentity> identityOf (const juce::File& file)
{
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return FileIdentity { info.st_dev, info.st_ino };
}

// Runs `write` on a stream to `file` and reports whether every byte landed.
bool writeStream (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! write (stream))
        return false;

    stream.flush();
    return stream.getStatus().wasOk();
}

// Root may write any file, so access() alone would let it replace a file its
// owner marked read-only: the mode bits are checked too.
bool isMarkedReadOnly (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

juce::String systemError()
{
    return juce::String (std::strerror (errno));
}

// One target of a commit: where its finished content waits, and where its
// previous content is kept until the commit is over.
struct Replacement
{
    juce::File temporary, target, previous;
    bool done = false;
};

// Keeps the target's current content reachable under `previous` while the
// target itself stays in place: a second link to it, or a copy where the file
// system has no links.
bool keepPrevious (Replacement& r)
{
    // Nothing to keep when there is no file; a folder that has taken the
    // target's name since it was checked makes the rename fail, and is left
    // alone.
    if (! r.target.existsAsFile())
        return true;

    r.previous = r.target.getSiblingFile ("." + r.target.getFileName() + ".morrowglass-previous").getNonexistentSibling (false);
    const auto kept = ::link (r.target.getFullPathName().toRawUTF8(), r.previous.getFullPathName().toRawUTF8()) == 0
                      || r.target.copyFileTo (r.previous);
    if (! kept)
        r.previous = juce::File();
    return kept;
}

void forgetPrevious (std::vector<Replacement>& replacements)
{
    for (auto& r : replacements)
        if (r.previous != juce::File())
            r.previous.deleteFile();
}

// Undoes the replacements done so far; returns the message for the ones that
// could not be undone.
juce::String undo (std::vector<Replacement>& replacements)
{
    juce::String stuck;
    for (auto& r : replacements)
    {
        if (! r.done)
            continue;

        const auto restored = r.previous != juce::File()
                                  ? ::rename (r.previous.getFullPathName().toRawUTF8(), r.target.getFullPathName().toRawUTF8()) == 0
                                  : r.target.deleteFile();
        if (restored)
        {
            r.previous = juce::File();
            continue;
        }

        stuck << "; " << r.target.getFullPathName() << " already holds the new output"
              << (r.previous != juce::File() ? ", its previous content is in " + r.previous.getFullPathName() : juce::String());
        r.previous = juce::File(); // kept for the user
    }
    return stuck;
}
} // namespace

class TemporaryOutput
{
public:
    explicit TemporaryOutput (const juce::File& target) : temporary (target, juce::TemporaryFile::useHiddenFile), guard (temporary.getFile()) {}

    // The file goes before its guard does.
    ~TemporaryOutput() { temporary.deleteTemporaryFile(); }

    juce::File getFile() const { return temporary.getFile(); }
    juce::File getTargetFile() const { return temporary.getTargetFile(); }

private:
    juce::TemporaryFile temporary;
    RemovedOnInterrupt guard;
};

juce::Result checkWritable (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    if (file.isDirectory())
        return fail (file, "it is a directory");

    if (! folder.isDirectory())
        return fail (file, "no such directory " + folder.getFullPathName());

    if (! folder.hasWriteAccess())
        return fail (file, "the directory is not writable");

    if (file.exists() && (! file.hasWriteAccess() || isMarkedReadOnly (file)))
        return fail (file, "the file is read-only");

    return juce::Result::ok();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = identityOf (a), second = identityOf (b);
    if (first || second)
        return first == second;

    if (a.getFileName() != b.getFileName())
        return false;

    const auto folderA = a.getParentDirectory(), folderB = b.getParentDirectory();
    if (folderA == a || folderB == b) // the root: nothing above to compare
        return a == b;
    return isSameFile (folderA, folderB);
}

WavOutput::WavOutput() = default;
WavOutput::~WavOutput() = default;
WavOutput::WavOutput (WavOutput&&) noexcept = default;

juce::Result WavOutput::failure() const
{
    return fail (target, "writing the temporary file failed (is the disk full?)");
}

juce::Result WavOutput::open (const juce::File& file, double sampleRate, int channels, bool asFloat)
{
    target = file;
    if (auto writable = checkWritable (file); writable.failed())
        return writable;

    temporary = std::make_unique<TemporaryOutput> (file);
    auto fileStream = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (! fileStream->openedOk())
        return failure();

    stream = fileStream.get();
    channelPointers.assign ((size_t) channels, nullptr);
    writer = std::make_unique<WavFileWriter> (std::move (fileStream), sampleRate, channels, asFloat);
    return stream->getStatus().wasOk() ? juce::Result::ok() : failure();
}

juce::Result WavOutput::write (const juce::AudioBuffer<float>& block, int start, int count)
{
    if (writer == nullptr)
        return failure();

    const auto used = juce::jmin ((int) channelPointers.size(), block.getNumChannels());
    for (int c = 0; c < used; ++c)
        channelPointers[(size_t) c] = block.getReadPointer (c, start);

    return writer->writeFromFloatArrays (channelPointers.data(), used, count) ? juce::Result::ok() : failure();
}

juce::Result WavOutput::finish()
{
    // The stream's status is read before the writer, which owns it, goes.
    const auto written = writer != nullptr && writer->finish() && stream->getStatus().wasOk();
    writer.reset();
    stream = nullptr;
    finished = written;
    return written ? juce::Result::ok() : failure();
}

OutputSet::OutputSet() = default;
OutputSet::~OutputSet() = default;

juce::Result OutputSet::add (const juce::File& file, const std::function<bool (const juce::File&)>& write)
{
    if (auto writable = checkWritable (file); writable.failed())
        return writable;

    auto temporary = std::make_unique<TemporaryOutput> (file);

    if (! write (temporary->getFile()))
        return fail (file, "writing the temporary file failed (is the disk full?)");

    files.push_back (std::move (temporary));
    return juce::Result::ok();
}

juce::Result OutputSet::add (WavOutput&& finished)
{
    if (! finished.finished)
        return finished.failure();

    files.push_back (std::move (finished.temporary));
    return juce::Result::ok();
}

juce::Result OutputSet::addWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    WavOutput wav;
    auto result = wav.open (file, sampleRate, audio.getNumChannels(), asFloat);
    if (result.wasOk())
        result = wav.write (audio, 0, audio.getNumSamples());
    if (result.wasOk())
        result = wav.finish();
    return result.wasOk() ? add (std::move (wav)) : result;
}

juce::Result OutputSet::addData (const juce::File& file, const juce::MemoryBlock& data)
{
    return add (file, [&] (const juce::File& temporary)
    {
        return writeStream (temporary, [&] (juce::OutputStream& stream) { return stream.write (data.getData(), data.getSize()); });
    });
}

juce::Result OutputSet::addPng (const juce::File& file, const juce::Image& image)
{
    return add (file, [&] (const juce::File& temporary)
    {
        return writeStream (temporary, [&] (juce::OutputStream& stream)
                            { return juce::PNGImageFormat().writeImageToStream (image, stream); });
    });
}

juce::Result OutputSet::commit()
{
    std::vector<Replacement> replacements;
    for (auto& temporary : files)
        replacements.push_back ({ temporary->getFile(), temporary->getTargetFile(), {} });

    for (auto& r : replacements)
        if (! keepPrevious (r))
        {
            forgetPrevious (replacements);
            files.clear();
            return fail (r.target, "cannot keep its previous content aside (" + systemError() + "); nothing was changed");
        }

    // rename() replaces a target in one step: at every moment it holds either
    // its previous content or the new one.
    for (auto& r : replacements)
    {
        if (::rename (r.temporary.getFullPathName().toRawUTF8(), r.target.getFullPathName().toRawUTF8()) != 0)
        {
            const auto why = systemError();
            const auto stuck = undo (replacements);
            forgetPrevious (replacements);
            files.clear();
            return fail (r.target, "renaming the temporary file failed (" + why + ")"
                                       + (stuck.isEmpty() ? juce::String ("; no output was changed") : stuck));
        }
        r.done = true;
    }

    forgetPrevious (replacements);
    files.clear();
    return juce::Result::ok();
}

juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    OutputSet outputs;
    auto result = outputs.addWav (file, audio, sampleRate, asFloat);
    return result.wasOk() ? outputs.commit() : result;
}

juce::Result writeDataFile (const juce::File& file, const juce::MemoryBlock& data)
{
    OutputSet outputs;
    auto result = outputs.addData (file, data);
    return result.wasOk() ? outputs.commit() : result;
}

juce::Result writePngFile (const juce::File& file, const juce::Image& image)
{
    OutputSet outputs;
    auto result = outputs.addPng (file, image);
    return result.wasOk() ? outputs.commit() : result;
}
} // namespace morrowglass
