#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The tool's WAV writer: 24-bit PCM or 32-bit floating point, written block
// by block with the header completed at the end. Floating point gets the
// 18-byte format chunk and the 'fact' chunk its format calls for (readers
// such as sox warn about a float file without them, as the framework's own
// writer makes it). Room for an RF64 header is kept from the start, so an
// output that grows past 4 GB becomes an RF64 file instead of a broken WAV.
// The samples are converted by the framework's writer interface, exactly as
// its own WAV writer converts them.
namespace morrowglass
{
class WavFileWriter final : public juce::AudioFormatWriter
{
public:
    // Takes the stream over; it must be able to seek back to its start.
    WavFileWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int channels, bool asFloat);

    bool write (const int** samples, int count) override;

    // Writes the final header. False when anything could not be written.
    bool finish();

private:
    // Sizes stay open (0xFFFFFFFF) until the header is complete.
    void writeHeader (bool complete);

    juce::uint64 frames = 0;
    juce::MemoryBlock interleaved;
    bool failed = false;
};
} // namespace morrowglass
