#include "OutputFiles.h"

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

juce::Result checkWritable (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    if (file.isDirectory())
        return fail (file, "it is a directory");

    if (! folder.isDirectory())
        return fail (file, "no such directory " + folder.getFullPathName());

    if (! folder.hasWriteAccess())
        return fail (file, "the directory is not writable");

    if (file.exists() && ! file.hasWriteAccess())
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

juce::Result OutputSet::add (const juce::File& file, const std::function<bool (const juce::File&)>& write)
{
    if (auto writable = checkWritable (file); writable.failed())
        return writable;

    auto temporary = std::make_unique<juce::TemporaryFile> (file, juce::TemporaryFile::useHiddenFile);

    if (! write (temporary->getFile()))
        return fail (file, "writing the temporary file failed (is the disk full?)");

    files.push_back (std::move (temporary));
    return juce::Result::ok();
}

juce::Result OutputSet::addWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    return add (file, [&] (const juce::File& temporary)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary);
        if (! stream->openedOk())
            return false;

        // The writer takes the stream over and completes the header when it
        // is deleted; the stream's status is checked before that happens.
        auto* rawStream = stream.get();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            rawStream, sampleRate, (unsigned int) audio.getNumChannels(), asFloat ? 32 : 24, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        const auto written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        writer->flush();
        const auto healthy = rawStream->getStatus().wasOk();
        writer.reset();
        return written && healthy && temporary.getSize() > 44;
    });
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
