#include "WavFileWriter.h"

namespace morrowglass
{
namespace
{
constexpr int ds64Bytes = 28; // RIFF size, data size, frame count, an empty table

// A PCM file keeps, byte for byte, the layout of the framework's writer that
// the tool used before: its padding also held room for an extensible format
// chunk, 24 bytes more than the plain one.
constexpr int pcmPaddingBytes = 24;
constexpr juce::uint64 largestRiffSize = 0xffffffffu;
} // namespace

WavFileWriter::WavFileWriter (std::unique_ptr<juce::OutputStream> stream, double rate, int channels, bool asFloat)
    : juce::AudioFormatWriter (stream.release(), "WAV file", rate, (unsigned int) channels, asFloat ? 32u : 24u)
{
    usesFloatingPointData = asFloat;
    // Open sizes until finish(): a reader of a file cut short by a crash
    // takes them as "to the end of the file".
    writeHeader (false);
}

bool WavFileWriter::write (const int** samples, int count)
{
    if (failed || count <= 0)
        return ! failed;

    using Data = juce::AudioData;
    const auto bytes = (size_t) count * numChannels * bitsPerSample / 8;
    interleaved.ensureSize (bytes, false);

    // Floats travel as their bits, as the framework's writer passes them.
    if (usesFloatingPointData)
        WriteHelper<Data::Int32, Data::Int32, Data::LittleEndian>::write (interleaved.getData(), (int) numChannels, samples, count);
    else
        WriteHelper<Data::Int24, Data::Int32, Data::LittleEndian>::write (interleaved.getData(), (int) numChannels, samples, count);

    if (! output->write (interleaved.getData(), bytes))
    {
        failed = true;
        return false;
    }

    frames += (juce::uint64) count;
    return true;
}

bool WavFileWriter::finish()
{
    if (failed)
        return false;

    const auto dataBytes = frames * numChannels * bitsPerSample / 8;
    if ((dataBytes & 1) != 0 && ! output->writeByte (0)) // chunks have even lengths
        return false;

    if (! output->setPosition (0))
        return false;

    writeHeader (true);
    output->flush();
    return ! failed;
}

void WavFileWriter::writeHeader (bool complete)
{
    const auto isFloat = usesFloatingPointData;
    const auto blockAlign = numChannels * bitsPerSample / 8;
    const auto dataBytes = frames * blockAlign;
    const int formatBytes = isFloat ? 18 : 16;
    const int factBytes = isFloat ? 8 + 4 : 0;
    const int paddingBytes = isFloat ? 0 : pcmPaddingBytes;
    const auto riffBytes = (juce::uint64) (4 + 8 + ds64Bytes + paddingBytes + 8 + formatBytes + factBytes + 8) + dataBytes + (dataBytes & 1);
    const auto rf64 = riffBytes > largestRiffSize;
    const int openSize = -1; // 0xFFFFFFFF: RF64's "see ds64", a streaming reader's "to the end"

    auto chunkHeader = [this] (const char* id, int size)
    {
        return output->write (id, 4) && output->writeInt (size);
    };

    bool ok = chunkHeader (rf64 ? "RF64" : "RIFF", rf64 || ! complete ? openSize : (int) (juce::uint32) riffBytes)
              && output->write ("WAVE", 4);

    // The room for the ds64 chunk (and the padding) is a JUNK chunk while
    // the file is a plain WAV file.
    if (rf64)
        ok = ok && chunkHeader ("ds64", ds64Bytes) && output->writeInt64 ((juce::int64) riffBytes)
             && output->writeInt64 ((juce::int64) dataBytes) && output->writeInt64 ((juce::int64) frames) && output->writeInt (0)
             && (paddingBytes == 0 || (chunkHeader ("JUNK", paddingBytes - 8) && output->writeRepeatedByte (0, (size_t) paddingBytes - 8)));
    else
        ok = ok && chunkHeader ("JUNK", ds64Bytes + paddingBytes) && output->writeRepeatedByte (0, (size_t) (ds64Bytes + paddingBytes));

    ok = ok && chunkHeader ("fmt ", formatBytes) && output->writeShort (isFloat ? 3 : 1) // IEEE float : PCM
         && output->writeShort ((short) numChannels) && output->writeInt ((int) sampleRate)
         && output->writeInt ((int) (blockAlign * (juce::uint32) sampleRate)) && output->writeShort ((short) blockAlign)
         && output->writeShort ((short) bitsPerSample);

    if (isFloat)
        ok = ok && output->writeShort (0) // no further format information
             && chunkHeader ("fact", 4) && output->writeInt (rf64 || ! complete ? openSize : (int) (juce::uint32) frames);

    ok = ok && chunkHeader ("data", rf64 || ! complete ? openSize : (int) (juce::uint32) dataBytes);
    failed = failed || ! ok;
}
} // namespace morrowglass
