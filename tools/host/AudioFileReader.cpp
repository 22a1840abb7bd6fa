/*
 * Parses WAV, RF64 and AIFF/AIFF-C headers by walking their chunks into an AudioFileLayout, then
 * reads the samples through a framework reader built on that layout. readAudioFileLayout picks the
 * WAV or AIFF walker from the 12-byte header. Each walker records the sample format, where the
 * data starts and the sizes the header announces, and finishLayout limits those to what the file
 * really holds. LayoutReader then seeks to dataStart and converts interleaved frames piece by
 * piece through a fixed buffer. openAudioFile chains these and adds the tool's limits on channels,
 * rate and length, and readAudioFile reads a whole file into an AudioBuffer on top of that.
 */
#include "AudioFileReader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace morrowglass
{
namespace
{
// What a header may say instead of a size: a writer that streamed the file
// (to a pipe, or while recording) could not know it and left one of these.
bool isStreamedSize (juce::uint32 size)
{
    // Either value makes a walker stop at the data chunk and leave the sample count to the file's
    // length.
    return size == 0 || size == 0xffffffffu;
}

struct Chunk
{
    // The four-character chunk tag, not null-terminated, so it is compared with memcmp rather than
    // as a string.
    char id[4] = {};
    // The size field as stored; for an RF64 data chunk or a streamed file it is a placeholder
    // rather than the body's length.
    juce::uint32 size = 0;
    juce::int64 body = 0; // offset of the chunk's content

    bool is (const char* name) const { return std::memcmp (id, name, 4) == 0; }
    // Where the next chunk starts: chunks are padded to an even length.
    juce::int64 next (juce::int64 bytes) const { return body + bytes + (bytes & 1); }
};

// Reads the 8-byte chunk header at `position`: the tag, then a 32-bit size in the container's byte
// order (little-endian for WAV, big-endian for AIFF).
bool readChunk (juce::InputStream& stream, juce::int64 position, bool bigEndian, Chunk& chunk)
{
    if (! stream.setPosition (position) || stream.read (chunk.id, 4) != 4)
        return false;
    // readInt returns a signed value; the cast keeps sizes above 2 GiB, and the 0xFFFFFFFF
    // placeholder, as their unsigned value.
    chunk.size = (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());
    chunk.body = position + 8;
    return true;
}

// The bytes a header announces for the samples, or nothing when it leaves the
// size open; and what the file really holds of them.
juce::Result finishLayout (AudioFileLayout& layout, juce::int64 fileLength, std::optional<juce::int64> announcedBytes,
                           std::optional<juce::int64> announcedFrames)
{
    // bytesPerFrame is the divisor below, so zero channels would divide by zero.
    if (layout.channels < 1)
        return juce::Result::fail ("no channels");

    const auto bytesPerFrame = (juce::int64) layout.bytesPerFrame();
    const auto available = juce::jmax ((juce::int64) 0, fileLength - layout.dataStart);
    // Example: stereo 16-bit (4 bytes a frame), file length 1000, dataStart 44, announced 2000
    // bytes: available is 956, held is min(956, 2000) / 4 = 239.
    const auto held = juce::jmin (available, announcedBytes.value_or (available)) / bytesPerFrame;
    // Without an announced byte count the claim is whatever the file holds, so framesMissing comes
    // out 0.
    auto claimed = announcedBytes ? *announcedBytes / bytesPerFrame : held;
    // AIFF also announces a frame count in its COMM chunk; the smaller of the two claims wins.
    if (announcedFrames)
        claimed = juce::jmin (claimed, *announcedFrames);

    // Continuing the example: claimed is 500, so frames is 239 and framesMissing is 261.
    layout.frames = juce::jmin (held, claimed);
    layout.framesMissing = claimed - layout.frames;
    return juce::Result::ok();
}

juce::Result setSampleFormat (AudioFileLayout& layout, SampleEncoding encoding, int bits)
{
    layout.encoding = encoding;
    // Rounds bits up to whole bytes: 24 bits gives 3, 12 bits gives 2.
    layout.bytesPerSample = (bits + 7) / 8;

    const auto supported = encoding == SampleEncoding::floatingPoint ? (bits == 32 || bits == 64)
                                                                     : (bits >= 1 && bits <= 32);
    if (! supported)
        return juce::Result::fail (juce::String (bits) + "-bit " + (encoding == SampleEncoding::floatingPoint ? "floating-point" : "integer")
                        + " samples are not supported");

    // Depends on the WAV walker setting formatName before the format chunk is read; 8-bit AIFF
    // samples stay signed.
    if (encoding == SampleEncoding::signedInteger && layout.bytesPerSample == 1 && layout.formatName == "WAV")
        layout.encoding = SampleEncoding::unsignedInteger; // WAV's 8-bit samples are offset binary
    return juce::Result::ok();
}

// WAVE_FORMAT_EXTENSIBLE names the encoding by a GUID whose first two bytes
// are the plain format tag; the rest is the same for every standard tag.
constexpr juce::uint8 extensibleGuidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

juce::Result readWavFormat (juce::InputStream& stream, const Chunk& chunk, AudioFileLayout& layout)
{
    if (chunk.size < 16)
        return juce::Result::fail ("its format chunk is too short");

    // The fields that follow are read with the stream's little-endian defaults, as WAV stores
    // them.
    stream.setPosition (chunk.body);
    auto tag = (juce::uint16) stream.readShort();
    layout.channels = (juce::uint16) stream.readShort();
    layout.sampleRate = (double) (juce::uint32) stream.readInt();
    stream.skipNextBytes (4 + 2); // bytes per second, block align: both follow from the rest
    const int bits = (juce::uint16) stream.readShort();

    if (tag == 0xfffe)
    {
        // The 40 bytes are the 16 base bytes, the 8 bytes of extension fields skipped below, then
        // the 2-byte tag and the 14 remaining GUID bytes.
        if (chunk.size < 40)
            return juce::Result::fail ("its extensible format chunk is too short");

        stream.skipNextBytes (2 + 2 + 4); // extension size, valid bits, channel mask
        // The first two GUID bytes, taken as the plain tag that the checks below compare.
        tag = (juce::uint16) stream.readShort();
        juce::uint8 tail[14] = {};
        if (stream.read (tail, 14) != 14 || std::memcmp (tail, extensibleGuidTail, 14) != 0)
            return juce::Result::fail ("its extensible format names an encoding other than PCM or floating point");
    }

    // Tag 1 is read as integer samples and tag 3 as floating point; the bit depth then decides
    // whether either is supported.
    if (tag == 1)
        return setSampleFormat (layout, SampleEncoding::signedInteger, bits);
    if (tag == 3)
        return setSampleFormat (layout, SampleEncoding::floatingPoint, bits);

    return juce::Result::fail ("WAV encoding 0x" + juce::String::toHexString ((int) tag).paddedLeft ('0', 4)
                    + " is compressed; PCM and floating-point WAV are supported");
}

juce::Result readWavLayout (juce::InputStream& stream, juce::int64 fileLength, bool rf64, AudioFileLayout& layout)
{
    layout.formatName = "WAV";
    layout.littleEndian = true;

    bool haveFormat = false, haveData = false;
    std::optional<juce::int64> ds64DataSize, announcedBytes;
    Chunk chunk;

    // The RIFF size is not trusted (streamed files leave it 0 or 0xFFFFFFFF):
    // chunks are followed up to the end of the file.
    for (juce::int64 position = 12; position + 8 <= fileLength && ! (haveFormat && haveData);)
    {
        if (! readChunk (stream, position, false, chunk))
            break;

        // `length` is how far the walk advances; for an RF64 data chunk it is replaced by the
        // 64-bit size.
        auto length = (juce::int64) chunk.size;

        // Only a ds64 chunk met before the data chunk can supply its size; its body holds the
        // 64-bit RIFF size, then the 64-bit data size read here.
        if (rf64 && chunk.is ("ds64") && chunk.size >= 16)
        {
            stream.setPosition (chunk.body + 8); // after the RIFF size
            ds64DataSize = stream.readInt64();
        }
        else if (chunk.is ("fmt "))
        {
            if (auto result = readWavFormat (stream, chunk, layout); result.failed())
                return result;
            haveFormat = true;
        }
        else if (chunk.is ("data"))
        {
            // When the size is streamed the walk stops here, so a format chunk placed after such a
            // data chunk is never read and the file fails.
            haveData = true;
            layout.dataStart = chunk.body;

            // RF64 puts 0xFFFFFFFF in the data chunk's size and keeps the real size in ds64; a
            // negative ds64 value is ignored.
            if (rf64 && chunk.size == 0xffffffffu && ds64DataSize && *ds64DataSize >= 0)
                announcedBytes = length = *ds64DataSize;
            else if (! isStreamedSize (chunk.size))
                announcedBytes = length;
            else
                break; // the samples run to the end of the file
        }

        // Odd sizes are padded, so a 5-byte body at offset 100 puts the next header at 106.
        position = chunk.next (length);
    }

    if (! haveFormat)
        return juce::Result::fail ("it has no format chunk");
    if (! haveData)
        return juce::Result::fail ("it has no data chunk");

    // WAV announces only bytes, no frame count of its own.
    return finishLayout (layout, fileLength, announcedBytes, std::nullopt);
}

// AIFF stores its rate as an 80-bit extended float.
double readExtended (const juce::uint8 bytes[10])
{
    // A 15-bit biased exponent follows the sign bit; the 64-bit mantissa carries an explicit
    // integer bit, hence the extra 63 in the shift.
    const auto exponent = ((bytes[0] & 0x7f) << 8) | bytes[1];
    const auto mantissa = juce::ByteOrder::bigEndianInt64 (bytes + 2);
    // A NaN rate later fails openAudioFile's rate check.
    if (exponent == 0x7fff)
        return std::numeric_limits<double>::quiet_NaN();
    // Example: 48000 Hz is stored as exponent 16398 and mantissa 48000 shifted left by 48, and
    // ldexp with 16398 - 16383 - 63 = -48 gives back 48000.
    const auto magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (bytes[0] & 0x80) != 0 ? -magnitude : magnitude;
}

juce::Result readAiffCompression (const char type[4], int bits, AudioFileLayout& layout)
{
    struct Compression
    {
        const char* type;
        SampleEncoding encoding;
        bool littleEndian;
        int bits; // 0: the COMM chunk's
    };
    // Each row sets the byte order and, for fixed-width types, a bit depth that overrides the COMM
    // chunk's; any type not listed fails.
    static const Compression known[] = {
        { "NONE", SampleEncoding::signedInteger, false, 0 },  { "twos", SampleEncoding::signedInteger, false, 0 },
        { "sowt", SampleEncoding::signedInteger, true, 0 },   { "in24", SampleEncoding::signedInteger, false, 24 },
        { "in32", SampleEncoding::signedInteger, false, 32 }, { "23ni", SampleEncoding::signedInteger, true, 24 },
        { "42ni", SampleEncoding::signedInteger, true, 32 },  { "fl32", SampleEncoding::floatingPoint, false, 32 },
        { "FL32", SampleEncoding::floatingPoint, false, 32 }, { "fl64", SampleEncoding::floatingPoint, false, 64 },
        { "FL64", SampleEncoding::floatingPoint, false, 64 },
    };

    for (const auto& c : known)
        if (std::memcmp (type, c.type, 4) == 0)
        {
            // This overrides the big-endian default that readAiffLayout sets before the COMM chunk
            // is read.
            layout.littleEndian = c.littleEndian;
            return setSampleFormat (layout, c.encoding, c.bits != 0 ? c.bits : bits);
        }

    return juce::Result::fail ("AIFF-C compression '" + juce::String (type, 4) + "' is not supported");
}

juce::Result readAiffLayout (juce::InputStream& stream, juce::int64 fileLength, bool aifc, AudioFileLayout& layout)
{
    layout.formatName = "AIFF";
    layout.littleEndian = false;

    bool haveCommon = false, haveData = false;
    std::optional<juce::int64> announcedBytes, announcedFrames;
    Chunk chunk;

    for (juce::int64 position = 12; position + 8 <= fileLength && ! (haveCommon && haveData);)
    {
        if (! readChunk (stream, position, true, chunk))
            break;

        if (chunk.is ("COMM"))
        {
            // Channels (2 bytes), frame count (4), bits (2) and the 10-byte rate make 18 bytes;
            // AIFF-C appends a 4-byte compression type.
            if (chunk.size < 18)
                return juce::Result::fail ("its COMM chunk is too short");

            stream.setPosition (chunk.body);
            layout.channels = (juce::uint16) stream.readShortBigEndian();
            const auto frames = (juce::uint32) stream.readIntBigEndian();
            const int bits = (juce::uint16) stream.readShortBigEndian();
            juce::uint8 rate[10] = {};
            stream.read (rate, 10);
            layout.sampleRate = readExtended (rate);

            // Plain AIFF, or an AIFF-C COMM too short to name a type, is read as uncompressed
            // big-endian integers.
            char compression[4] = { 'N', 'O', 'N', 'E' };
            if (aifc && chunk.size >= 22)
                stream.read (compression, 4);
            if (auto result = readAiffCompression (compression, bits, layout); result.failed())
                return result;

            // A frame count of 0xFFFFFFFF is left unannounced, so only the SSND size, if any,
            // limits the claim.
            if (frames != 0xffffffffu)
                announcedFrames = (juce::int64) frames;
            haveCommon = true;
        }
        else if (chunk.is ("SSND"))
        {
            stream.setPosition (chunk.body);
            // SSND begins with a 4-byte offset and a 4-byte block size, so the samples start 8
            // bytes plus the offset into the body.
            const auto offset = (juce::int64) (juce::uint32) stream.readIntBigEndian();
            layout.dataStart = chunk.body + 8 + offset;
            haveData = true;

            if (isStreamedSize (chunk.size))
                break; // the samples run to the end of the file

            // Example: a size of 1008 with offset 0 announces 1000 sample bytes; an offset beyond
            // the chunk gives 0 rather than a negative count.
            announcedBytes = juce::jmax ((juce::int64) 0, (juce::int64) chunk.size - 8 - offset);
        }

        position = chunk.next (chunk.size);
    }

    if (! haveCommon)
        return juce::Result::fail ("it has no COMM chunk");
    if (! haveData)
        return juce::Result::fail ("it has no SSND chunk");

    return finishLayout (layout, fileLength, announcedBytes, announcedFrames);
}

float toFloat (double value)
{
    // Outside float's range a conversion is undefined; the sample is infinite.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return (float) value;
}

// Reads the frames of a layout in pieces through a buffer of fixed size, and
// converts them the way the framework's own WAV and AIFF readers do, so that
// a file both can read gives the same floats.
class LayoutReader final : public juce::AudioFormatReader
{
public:
    // The base class receives the released stream as its `input`; the reader's fields are filled
    // from the layout, so readers see `frames` as the length.
    LayoutReader (std::unique_ptr<juce::InputStream> stream, const AudioFileLayout& layoutToRead)
        : juce::AudioFormatReader (stream.release(), layoutToRead.formatName), layout (layoutToRead)
    {
        sampleRate = layout.sampleRate;
        numChannels = (unsigned int) layout.channels;
        lengthInSamples = layout.frames;
        bitsPerSample = (unsigned int) (8 * layout.bytesPerSample);
        usesFloatingPointData = layout.encoding == SampleEncoding::floatingPoint;
        // Whole frames that fit in 64 KiB: stereo 24-bit (6 bytes a frame) gives 10922 frames in a
        // 65532-byte buffer; the jmax keeps at least one frame when a frame is larger.
        bufferFrames = juce::jmax (1, bufferBytes / layout.bytesPerFrame());
        buffer.allocate ((size_t) (bufferFrames * layout.bytesPerFrame()), false);
    }

    bool readSamples (int* const* destination, int destinationChannels, int destinationOffset, juce::int64 startFrame,
                      int frames) override
    {
        // This framework helper zeroes the part of the request past lengthInSamples and shortens
        // `frames` to what lies within it, so the loop never reads past the layout's frames.
        clearSamplesBeyondAvailableLength (destination, destinationChannels, destinationOffset, startFrame, frames, lengthInSamples);

        if (frames <= 0)
            return true;

        // One seek serves the whole request; the pieces below are read one after another.
        if (! input->setPosition (layout.dataStart + startFrame * layout.bytesPerFrame()))
            return false;

        while (frames > 0)
        {
            const auto count = juce::jmin (frames, bufferFrames);
            const auto bytes = count * layout.bytesPerFrame();
            // A short read means the file holds less than the layout says, for example because it
            // shrank after its header was read.
            if (input->read (buffer.getData(), bytes) != bytes)
                return false;

            // The byte order is a template parameter of the framework's converters, so it is
            // chosen here for each piece.
            if (layout.littleEndian)
                convert<juce::AudioData::LittleEndian> (destination, destinationChannels, destinationOffset, count);
            else
                convert<juce::AudioData::BigEndian> (destination, destinationChannels, destinationOffset, count);

            destinationOffset += count;
            frames -= count;
        }

        return true;
    }

private:
    static constexpr int bufferBytes = 1 << 16;

    template <typename Endianness>
    void convert (int* const* destination, int destinationChannels, int offset, int count)
    {
        using Data = juce::AudioData;
        const auto* source = buffer.getData();
        const auto channels = layout.channels;

        // Samples become 32-bit integers, except floating-point data, which stays float in the int
        // buffers because usesFloatingPointData is set.
        switch (layout.bytesPerSample)
        {
            case 1:
                // Only 8-bit WAV is unsigned, as setSampleFormat decides.
                if (layout.encoding == SampleEncoding::unsignedInteger)
                    ReadHelper<Data::Int32, Data::UInt8, Endianness>::read (destination, offset, destinationChannels, source, channels, count);
                else
                    ReadHelper<Data::Int32, Data::Int8, Endianness>::read (destination, offset, destinationChannels, source, channels, count);
                break;
            case 2: ReadHelper<Data::Int32, Data::Int16, Endianness>::read (destination, offset, destinationChannels, source, channels, count); break;
            case 3: ReadHelper<Data::Int32, Data::Int24, Endianness>::read (destination, offset, destinationChannels, source, channels, count); break;
            case 4:
                // Four bytes are either 32-bit floats or 32-bit integers; the flag set from the
                // encoding tells them apart.
                if (usesFloatingPointData)
                    ReadHelper<Data::Float32, Data::Float32, Endianness>::read (destination, offset, destinationChannels, source, channels, count);
                else
                    ReadHelper<Data::Int32, Data::Int32, Endianness>::read (destination, offset, destinationChannels, source, channels, count);
                break;
            case 8: convertDoubles (destination, destinationChannels, offset, count); break;
            // setSampleFormat allows only 1 to 4 bytes for integers and 4 or 8 for floating point,
            // so no other width reaches here.
            default: jassertfalse; break;
        }
    }

    // The framework has no 64-bit type among its sample formats.
    void convertDoubles (int* const* destination, int destinationChannels, int offset, int count)
    {
        const auto* source = static_cast<const juce::uint8*> (static_cast<const void*> (buffer.getData()));

        for (int c = 0; c < destinationChannels; ++c)
        {
            if (destination[c] == nullptr)
                continue;

            // For doubles usesFloatingPointData is set, so the destination holds floats behind the
            // int pointers.
            auto* out = reinterpret_cast<float*> (destination[c]) + offset;
            for (int i = 0; i < count; ++i)
            {
                // Destination channels beyond the file's own are filled with silence.
                if (c >= layout.channels)
                {
                    out[i] = 0.0f;
                    continue;
                }

                // Frames are interleaved: in stereo, frame 3 of channel 1 starts at byte (3 * 2 +
                // 1) * 8 = 56.
                const auto* bytes = source + ((size_t) i * (size_t) layout.channels + (size_t) c) * 8;
                const auto bits = layout.littleEndian ? juce::ByteOrder::littleEndianInt64 (bytes) : juce::ByteOrder::bigEndianInt64 (bytes);
                double value;
                // memcpy carries the 64 bits into a double without breaking the aliasing rules.
                std::memcpy (&value, &bits, sizeof (value));
                out[i] = toFloat (value);
            }
        }
    }

    AudioFileLayout layout;
    int bufferFrames = 0;
    juce::HeapBlock<char> buffer;
};

juce::String secondsOf (juce::int64 frames, double rate)
{
    return juce::String ((double) frames / rate, 3) + " s";
}
} // namespace

juce::Result readAudioFileLayout (juce::InputStream& stream, AudioFileLayout& layout)
{
    // getTotalLength gives -1 when the length is unknown, which the check below rejects as too
    // short.
    const auto fileLength = stream.getTotalLength();
    char header[12] = {};
    if (fileLength < 12 || ! stream.setPosition (0) || stream.read (header, 12) != 12)
        return juce::Result::fail ("too short for a WAV or AIFF header");

    // The container tag lies at byte 0 and the form type at byte 8; the 4-byte size between them
    // is not used, and both walkers start their chunks at 12.
    auto is = [&header] (int offset, const char* name) { return std::memcmp (header + offset, name, 4) == 0; };

    if ((is (0, "RIFF") || is (0, "RF64")) && is (8, "WAVE"))
        return readWavLayout (stream, fileLength, is (0, "RF64"), layout);

    if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
        return readAiffLayout (stream, fileLength, is (8, "AIFC"), layout);

    return juce::Result::fail ("WAV and AIFF are supported");
}

std::unique_ptr<juce::AudioFormatReader> createAudioFileReader (std::unique_ptr<juce::InputStream> stream,
                                                                const AudioFileLayout& layout)
{
    return std::make_unique<LayoutReader> (std::move (stream), layout);
}

juce::Result openAudioFile (const juce::File& file, OpenedAudioFile& opened)
{
    const auto path = file.getFullPathName();

    // Tested before existsAsFile so that a directory gets its own message.
    if (file.isDirectory())
        return juce::Result::fail (path + " is a directory, not an audio file");

    if (! file.existsAsFile())
        return juce::Result::fail ("no such file: " + path);

    std::unique_ptr<juce::InputStream> stream (file.createInputStream());
    if (stream == nullptr)
        return juce::Result::fail ("cannot read " + path);

    auto& layout = opened.layout;
    if (auto result = readAudioFileLayout (*stream, layout); result.failed())
        return juce::Result::fail (path + ": unsupported or damaged audio file (" + result.getErrorMessage() + ")");

    // readAudioFileLayout accepts any channel count; the mono-or-stereo limit is applied only
    // here.
    if (layout.channels > 2)
        return juce::Result::fail (path + " has " + juce::String (layout.channels)
                                   + " channels; only mono and stereo files can be rendered");

    // Written as a negated range so that a NaN rate fails as well.
    if (! (layout.sampleRate >= 8000.0 && layout.sampleRate <= 384000.0))
        return juce::Result::fail (path + " has an unsupported sample rate of "
                                   + juce::String (layout.sampleRate, layout.sampleRate == std::floor (layout.sampleRate) ? 0 : 2) + " Hz");

    // No frames but some missing means the header announced audio that the file ends before; the
    // message then gives the missing length.
    if (layout.frames <= 0)
        return juce::Result::fail (path + " holds no audio"
                                   + (layout.framesMissing > 0 ? " (its header announces " + secondsOf (layout.framesMissing, layout.sampleRate)
                                                                     + ", but the file ends before them)"
                                                               : juce::String()));

    // The stream moves into the reader only after every check has passed, so a failed open never
    // sets `opened.reader`.
    opened.reader = createAudioFileReader (std::move (stream), layout);
    return juce::Result::ok();
}

juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::int64* framesMissing)
{
    OpenedAudioFile opened;
    if (auto result = openAudioFile (file, opened); result.failed())
        return result;

    // AudioBuffer counts samples as int, so longer files are refused before anything is allocated.
    if (opened.layout.frames > std::numeric_limits<int>::max() / 2)
        return juce::Result::fail (file.getFullPathName() + " is too long to read into memory in one piece");

    // Sized to the frames the file holds, not what the header claims, so nothing is allocated for
    // missing frames.
    audio.setSize (opened.layout.channels, (int) opened.layout.frames);
    if (! opened.reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        return juce::Result::fail ("cannot read the audio in " + file.getFullPathName());

    sampleRate = opened.layout.sampleRate;
    // Only set when the caller asks, to report how much the header announced beyond the end of the
    // file.
    if (framesMissing != nullptr)
        *framesMissing = opened.layout.framesMissing;
    return juce::Result::ok();
}
} // namespace morrowglass
