#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Reading WAV and AIFF files as they are, not as their headers say. A header
// can announce more audio than the file holds (a copy cut short, a size field
// patched by hand) or leave its sizes at 0 or 0xFFFFFFFF (a recorder that
// streamed the file and never came back to fill them in). The framework's
// readers trust those fields, refuse 64-bit floating point and read what is
// missing as silence. Here every length is checked against the file: a file
// is read as far as it holds whole frames, a streamed size means "to the end
// of the file", and nothing is allocated for frames that are not there.
namespace morrowglass
{
enum class SampleEncoding
{
    unsignedInteger, // 8-bit WAV
    signedInteger,
    floatingPoint
};

// Where and how the samples lie in the file.
struct AudioFileLayout
{
    juce::String formatName; // "WAV" or "AIFF"
    int channels = 0;
    double sampleRate = 0.0;
    int bytesPerSample = 0; // per channel, as stored: 1 to 4 for integers, 4 or 8 for floating point
    SampleEncoding encoding = SampleEncoding::signedInteger;
    bool littleEndian = true;
    juce::int64 dataStart = 0;     // byte offset of the first frame
    juce::int64 frames = 0;        // whole frames the file holds, up to what the header announces
    juce::int64 framesMissing = 0; // announced by the header beyond the end of the file

    int bytesPerFrame() const { return channels * bytesPerSample; }
};

// Reads the header of a WAV (also RF64 and WAVE_FORMAT_EXTENSIBLE) or AIFF
// (also AIFF-C) file from the start of `stream`, whose total length must be
// known. Fails with a short reason for anything else, or for encodings other
// than integer and floating-point samples.
juce::Result readAudioFileLayout (juce::InputStream& stream, AudioFileLayout& layout);

// The framework's reader interface over the frames `layout` describes, taking
// `stream` over. Reading past them gives silence; a read that the file no
// longer satisfies (it shrank meanwhile) fails.
std::unique_ptr<juce::AudioFormatReader> createAudioFileReader (std::unique_ptr<juce::InputStream> stream,
                                                                const AudioFileLayout& layout);

// An input the tool can render: opens the file, checks it is mono or stereo
// audio at 8 to 384 kHz holding at least one frame, and returns its reader and
// layout.
struct OpenedAudioFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    AudioFileLayout layout;
};
juce::Result openAudioFile (const juce::File& file, OpenedAudioFile& opened);

// The whole of such a file in memory, for files known to be short.
juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate,
                            juce::int64* framesMissing = nullptr);
} // namespace morrowglass
