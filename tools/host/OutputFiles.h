#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

// Writing the tool's outputs so that a failure never leaves a partial or
// mixed result behind: each file is written under a hidden temporary name
// beside its target (a rendered WAV block by block, while it is rendered),
// and the targets change only at the end, all of them or none.
namespace morrowglass
{
// Whether `file` could be written: its folder exists and is writable, and it
// is neither a folder nor a read-only file.
juce::Result checkWritable (const juce::File& file);

// Whether two paths lead to the same file, through links or different
// spellings of the path. Paths to files that do not exist yet are the same
// when they name the same entry of the same folder.
bool isSameFile (const juce::File& a, const juce::File& b);

// A hidden temporary file beside a target, removed when dropped, and also
// when an interrupt ends the tool while it exists (InterruptCleanup.h).
class TemporaryOutput;
class WavFileWriter;

// A WAV file written block by block into its temporary file. Once finished,
// an OutputSet takes it; dropped before that, it leaves nothing behind.
class WavOutput
{
public:
    WavOutput();
    ~WavOutput();
    WavOutput (WavOutput&&) noexcept;

    juce::Result open (const juce::File& target, double sampleRate, int channels, bool asFloat);

    // The next `count` frames: the first channels of `block`, from `start`.
    juce::Result write (const juce::AudioBuffer<float>& block, int start, int count);

    // Completes the file's header.
    juce::Result finish();

private:
    friend class OutputSet;
    juce::Result failure() const;

    juce::File target;
    std::unique_ptr<TemporaryOutput> temporary;
    std::unique_ptr<WavFileWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::vector<const float*> channelPointers;
    bool finished = false;
};

// Several outputs written together.
class OutputSet
{
public:
    OutputSet();
    ~OutputSet();

    juce::Result addWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat);
    juce::Result add (WavOutput&& finished);
    juce::Result addData (const juce::File& file, const juce::MemoryBlock& data);
    juce::Result addPng (const juce::File& file, const juce::Image& image);

    // Renames every temporary file onto its target. When one rename fails,
    // the targets already replaced get their previous content back (or are
    // removed again when they did not exist), so either every target is new
    // or none changed. The previous content is kept under a hidden name
    // beside the target until the end; if it cannot be put back, the message
    // names the file that still holds it.
    juce::Result commit();

private:
    juce::Result add (const juce::File& file, const std::function<bool (const juce::File& temporary)>& write);
    std::vector<std::unique_ptr<TemporaryOutput>> files;
};

// One output on its own, through an OutputSet.
juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat);
juce::Result writeDataFile (const juce::File& file, const juce::MemoryBlock& data);
juce::Result writePngFile (const juce::File& file, const juce::Image& image);
} // namespace morrowglass
