// The tool's audio files: WAV and AIFF in every common encoding read as they
// are (headers that announce more than the file holds, the size fields a
// streaming writer leaves open), and the WAV files it writes read by other
// programs. The input fixtures are built byte by byte here, so what the
// reader must find is known without it; where the framework's own readers
// take a file too, the tool's reader must give their very floats.
#include "CommandLineSupport.h"
#include "host/AudioFileReader.h"
#include "host/OutputFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>

using morrowglass::testing::runCli;
using morrowglass::testing::Scratch;

namespace
{
// The plugin bundle whose path the build supplies; the render test passes it to --plugin.
juce::File bundle() { return juce::File (MORROWGLASS_TEST_BUNDLE); }

// Chooses the header layout that fileOf writes: wav and rf64 go through wavFile, and aiff and aifc
// go through aiffFile.
enum class Container
{
    wav,
    rf64,
    aiff,
    aifc
};

// One file to build. The defaults give a 16-bit integer stereo WAV of 1000 frames at 48 kHz, with
// every header size field computed from the data unless one of the optional fields overrides it.
struct Fixture
{
    Container container = Container::wav;
    int channels = 2;
    int bits = 16;
    bool isFloat = false;
    bool extensible = false;      // WAV: WAVE_FORMAT_EXTENSIBLE
    const char* compression = ""; // AIFF-C: the compression type
    juce::uint32 rate = 48000;
    int frames = 1000;
    juce::uint16 formatTag = 0; // WAV: a tag other than PCM or float
    // Header fields as a careless or streaming writer leaves them.
    std::optional<juce::uint32> riffSize, dataSize, commFrames;
    // Applied after the whole file has been built, so the header sizes still describe the uncut
    // file.
    int bytesCut = 0;          // taken off the end of the file
    bool oddChunkFirst = false; // a chunk of odd length (and its pad byte) before the samples
};

// The value every fixture holds, before it is stored in its encoding.
double signal (int channel, int frame)
{
    // A 0.8-amplitude sine with a per-channel phase and an offset of -0.1 per channel. The
    // channels differ, and every value stays inside (-1, 1); channel 1 spans -0.9 to 0.7.
    return 0.8 * std::sin (0.05 * frame + channel) - 0.1 * channel;
}

double fullScale (int bits)
{
    // 2^(bits - 1), which is 32768 for 16 bits and 128 for 8 bits.
    return std::ldexp (1.0, bits - 1);
}

juce::int64 integerCode (int bits, int channel, int frame)
{
    // Scaling by full scale minus one keeps the codes within the signed range. At 16 bits, 0.8
    // maps to round(0.8 × 32767) = 26214.
    return (juce::int64) std::lround (signal (channel, frame) * (fullScale (bits) - 1.0));
}

bool littleEndianSamples (const Fixture& f)
{
    // WAV and RF64 store samples little-endian, and AIFF stores them big-endian. AIFF-C does the
    // same as AIFF unless its compression type is "sowt".
    return f.container == Container::wav || f.container == Container::rf64 || juce::String (f.compression) == "sowt";
}

// What a reader must give for a sample: the stored integer over full scale,
// or the stored float (a double as the float nearest to it).
float expectedSample (const Fixture& f, int channel, int frame)
{
    // A 64-bit float fixture is expected to read as the float nearest to the stored double.
    if (f.isFloat)
        return (float) signal (channel, frame);
    // The expected value is the code over full scale, so 26214 at 16 bits is 26214 / 32768 ≈
    // 0.79999, not exactly 0.8.
    return (float) ((double) integerCode (f.bits, channel, frame) / fullScale (f.bits));
}

void writeSample (juce::MemoryOutputStream& out, const Fixture& f, int channel, int frame)
{
    const auto bytes = f.bits / 8;
    juce::uint64 raw = 0;
    // A 64-bit float is stored as the bit pattern of the double itself.
    if (f.isFloat && f.bits == 64)
    {
        const auto value = signal (channel, frame);
        std::memcpy (&raw, &value, 8);
    }
    else if (f.isFloat)
    {
        // A 32-bit float is stored as the bit pattern of the signal after rounding it to float.
        const auto value = (float) signal (channel, frame);
        juce::uint32 word;
        std::memcpy (&word, &value, 4);
        raw = word;
    }
    else
    {
        // A negative code sits in raw as a 64-bit two's complement. Writing only its low `bytes`
        // bytes gives the same signed value at the sample's width; at 16 bits, -1 goes out as ff
        // ff.
        auto code = integerCode (f.bits, channel, frame);
        if (f.bits == 8 && f.container != Container::aiff && f.container != Container::aifc)
            code += 128; // WAV's 8-bit samples are unsigned
        raw = (juce::uint64) code;
    }

    for (int i = 0; i < bytes; ++i)
    {
        // Little-endian writes the lowest byte first, and big-endian writes the highest byte of
        // the width first. The 24-bit code 0x123456 goes out as 56 34 12 in WAV and as 12 34 56 in
        // AIFF.
        const auto shift = littleEndianSamples (f) ? 8 * i : 8 * (bytes - 1 - i);
        out.writeByte ((char) ((raw >> shift) & 0xff));
    }
}

// Frames are written in order, with the channels interleaved inside each frame.
juce::MemoryBlock samplesOf (const Fixture& f)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < f.frames; ++i)
        for (int c = 0; c < f.channels; ++c)
            writeSample (out, f, c, i);
    return out.getMemoryBlock();
}

// Writes a four-character id, a 32-bit size in the container's byte order, the body, and a pad
// byte after an odd-length body as RIFF and IFF chunks need. sizeField changes only the number
// written in the header, never the bytes that follow.
void chunk (juce::MemoryOutputStream& out, const char* id, const juce::MemoryBlock& body, bool bigEndian,
            std::optional<juce::uint32> sizeField = {})
{
    out.write (id, 4);
    const auto size = sizeField.value_or ((juce::uint32) body.getSize());
    bigEndian ? out.writeIntBigEndian ((int) size) : out.writeInt ((int) size);
    out << body;
    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
}

juce::MemoryBlock wavFormatChunk (const Fixture& f)
{
    juce::MemoryOutputStream fmt;
    // Tag 1 means integer PCM and tag 3 means IEEE float, unless formatTag forces another tag. An
    // extensible header puts 0xfffe in the first field and carries the real tag in its sub-format.
    const auto tag = f.formatTag != 0 ? f.formatTag : (juce::uint16) (f.isFloat ? 3 : 1);
    // Bytes per frame: two channels of 24 bits give 6, and the byte rate is then 48000 × 6 =
    // 288000.
    const auto blockAlign = f.channels * f.bits / 8;
    fmt.writeShort ((short) (f.extensible ? 0xfffe : tag));
    fmt.writeShort ((short) f.channels);
    fmt.writeInt ((int) f.rate);
    fmt.writeInt ((int) f.rate * blockAlign);
    fmt.writeShort ((short) blockAlign);
    fmt.writeShort ((short) f.bits);
    // The extension adds 22 bytes: the valid bits, the channel mask, and a 16-byte sub-format GUID
    // that starts with the two-byte tag.
    if (f.extensible)
    {
        const juce::uint8 guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        fmt.writeShort (22);
        fmt.writeShort ((short) f.bits);
        fmt.writeInt (f.channels == 2 ? 3 : 4); // front left and right, or front centre
        fmt.writeShort ((short) tag);
        fmt.write (guidTail, sizeof (guidTail));
    }
    return fmt.getMemoryBlock();
}

juce::MemoryBlock wavFile (const Fixture& f)
{
    const auto samples = samplesOf (f);
    const auto rf64 = f.container == Container::rf64;

    juce::MemoryOutputStream chunks;
    chunks.write ("WAVE", 4);
    if (rf64)
    {
        juce::MemoryOutputStream ds64;
        // The RF64 size counts everything after that field. For a 16-byte fmt body, that is "WAVE"
        // (4), this ds64 chunk (an 8-byte header and a 28-byte body, 36 in all), the fmt header
        // and body (8 + 16), and the data header and samples.
        ds64.writeInt64 ((juce::int64) (4 + 36 + 8 + 16 + 8 + samples.getSize()));
        ds64.writeInt64 ((juce::int64) samples.getSize());
        ds64.writeInt64 (f.frames);
        ds64.writeInt (0);
        chunk (chunks, "ds64", ds64.getMemoryBlock(), false);
    }
    chunk (chunks, "fmt ", wavFormatChunk (f), false);
    if (f.oddChunkFirst)
        chunk (chunks, "ODDC", juce::MemoryBlock ("abc", 3), false);
    // RF64 puts 0xFFFFFFFF in the data chunk's 32-bit size and leaves the real size to ds64. Plain
    // WAV writes dataSize when it is set and the true size otherwise.
    chunk (chunks, "data", samples, false, rf64 ? std::optional<juce::uint32> (0xffffffffu) : f.dataSize);

    juce::MemoryOutputStream file;
    file.write (rf64 ? "RF64" : "RIFF", 4);
    // The RIFF size counts everything after it, from "WAVE" on, unless riffSize overrides it.
    file.writeInt ((int) (rf64 ? 0xffffffffu : f.riffSize.value_or ((juce::uint32) chunks.getDataSize())));
    file << chunks.getMemoryBlock();
    return file.getMemoryBlock();
}

// 48000 as an 80-bit extended float.
void writeExtendedRate (juce::MemoryOutputStream& out, juce::uint32 rate)
{
    // Shifts the rate left until its top bit is set, counting the exponent down from 31. 48000
    // needs 16 shifts, which gives exponent 15, an exponent field of 16383 + 15 = 16398, and the
    // normalised mantissa in the upper half of the 64 bits.
    int exponent = 31;
    while ((rate & 0x80000000u) == 0)
    {
        rate <<= 1;
        --exponent;
    }
    out.writeShortBigEndian ((short) (16383 + exponent));
    out.writeInt64BigEndian ((juce::int64) ((juce::uint64) rate << 32));
}

juce::MemoryBlock aiffFile (const Fixture& f)
{
    const auto samples = samplesOf (f);
    const auto aifc = f.container == Container::aifc;

    juce::MemoryOutputStream comm;
    comm.writeShortBigEndian ((short) f.channels);
    // commFrames lets the header announce a frame count other than the frames actually written.
    comm.writeIntBigEndian ((int) f.commFrames.value_or ((juce::uint32) f.frames));
    comm.writeShortBigEndian ((short) f.bits);
    writeExtendedRate (comm, f.rate);
    if (aifc)
    {
        comm.write (f.compression, 4);
        comm.writeShort (0); // an empty name, padded
    }

    juce::MemoryOutputStream ssnd;
    ssnd.writeIntBigEndian (0); // offset
    ssnd.writeIntBigEndian (0); // block size
    ssnd << samples;

    juce::MemoryOutputStream chunks;
    chunks.write (aifc ? "AIFC" : "AIFF", 4);
    // Only AIFF-C gets the FVER chunk.
    if (aifc)
    {
        juce::MemoryOutputStream version;
        version.writeIntBigEndian ((int) 0xa2805140);
        chunk (chunks, "FVER", version.getMemoryBlock(), true);
    }
    chunk (chunks, "COMM", comm.getMemoryBlock(), true);
    if (f.oddChunkFirst)
        chunk (chunks, "ANNO", juce::MemoryBlock ("abc", 3), true);
    // The SSND body is 8 bytes of offset and block size followed by the samples, so an overriding
    // dataSize must count those 8 too. That is why one case announces 8 + 48000 × 4 bytes.
    chunk (chunks, "SSND", ssnd.getMemoryBlock(), true, f.dataSize);

    juce::MemoryOutputStream file;
    file.write ("FORM", 4);
    file.writeIntBigEndian ((int) f.riffSize.value_or ((juce::uint32) chunks.getDataSize()));
    file << chunks.getMemoryBlock();
    return file.getMemoryBlock();
}

juce::MemoryBlock fileOf (const Fixture& f)
{
    auto data = f.container == Container::aiff || f.container == Container::aifc ? aiffFile (f) : wavFile (f);
    // Cuts from the end after every header is written, so a cut can leave a partial frame or half
    // a frame.
    data.setSize (data.getSize() - (size_t) f.bytesCut);
    return data;
}

// The framework's own reading of a file it can read, or an empty buffer.
juce::AudioBuffer<float> readByTheFramework (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        // The buffer is sized from the length the reader reports, and stays empty when no
        // registered format takes the file.
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}
} // namespace

TEST (AudioFiles, EveryCommonEncodingAndHeaderReadsAsTheFileHoldsIt)
{
    Scratch scratch;

    struct Case
    {
        const char* name;
        Fixture fixture;
        // frames is what the tool must read, and missing is how many frames the header announces
        // beyond them.
        juce::int64 frames, missing;
        bool frameworkReadsIt; // the same floats are then required
    };
    auto wav = [] (int channels, int bits, bool isFloat = false)
    {
        Fixture f;
        f.channels = channels;
        f.bits = bits;
        f.isFloat = isFloat;
        return f;
    };
    // Copies the fixture, applies the change, and returns the copy, so each case starts from a
    // helper's defaults.
    auto with = [] (Fixture f, auto&& change)
    {
        change (f);
        return f;
    };
    // An empty compression type gives plain AIFF, and any other gives AIFF-C; "fl32" and "fl64"
    // make the samples float.
    auto aiff = [] (int channels, int bits, const char* compression = "")
    {
        Fixture f;
        f.container = juce::String (compression).isEmpty() ? Container::aiff : Container::aifc;
        f.compression = compression;
        f.channels = channels;
        f.bits = bits;
        f.isFloat = juce::String (compression).startsWithIgnoreCase ("fl");
        return f;
    };

    // Worked sizes for the cases below. A 16-bit stereo frame is 4 bytes, so cutting 6 bytes from
    // 4000 leaves 998 whole frames; the size is open there, so nothing is missing. 0x7FFFFFFF / 4
    // is the number of frames announced, minus the 1000 held. A mono 32-bit float frame is 4
    // bytes, so 42 bytes is 10.5 frames: 989 whole frames remain and 11 are counted missing.
    // Announcing 48000 frames while holding 1000 leaves 47000 missing.
    const Case cases[] = {
        { "WAV 8-bit", wav (2, 8), 1000, 0, true },
        { "WAV 16-bit", wav (2, 16), 1000, 0, true },
        { "WAV 24-bit mono", wav (1, 24), 1000, 0, true },
        { "WAV 32-bit integer", wav (2, 32), 1000, 0, true },
        { "WAV 32-bit float", wav (2, 32, true), 1000, 0, true },
        { "WAV 64-bit float", wav (2, 64, true), 1000, 0, false },
        { "WAV extensible 24-bit", with (wav (2, 24), [] (Fixture& f) { f.extensible = true; }), 1000, 0, true },
        { "WAV extensible 64-bit float", with (wav (1, 64, true), [] (Fixture& f) { f.extensible = true; }), 1000, 0, false },
        { "WAV with an odd-length chunk before the samples", with (wav (2, 16), [] (Fixture& f) { f.oddChunkFirst = true; }), 1000, 0, true },
        { "RF64 32-bit float", with (wav (2, 32, true), [] (Fixture& f) { f.container = Container::rf64; }), 1000, 0, true },
        // Size fields that streaming writers leave open: read to the end.
        { "WAV, RIFF size 0", with (wav (2, 16), [] (Fixture& f) { f.riffSize = 0; }), 1000, 0, false },
        { "WAV, RIFF and data sizes 0xFFFFFFFF", with (wav (2, 24), [] (Fixture& f) { f.riffSize = f.dataSize = 0xffffffffu; }), 1000, 0, false },
        { "WAV, data size 0", with (wav (2, 64, true), [] (Fixture& f) { f.dataSize = 0; }), 1000, 0, false },
        { "WAV streamed and cut in the middle of a frame", with (wav (2, 16), [] (Fixture& f) { f.dataSize = 0xffffffffu; f.bytesCut = 6; }), 998, 0, false },
        // Headers that announce more than the file holds: what is there is read.
        { "WAV, data size 0x7FFFFFFF", with (wav (2, 16), [] (Fixture& f) { f.dataSize = 0x7fffffffu; }), 1000, 0x7fffffff / 4 - 1000, false },
        { "WAV cut 10.5 frames short", with (wav (1, 32, true), [] (Fixture& f) { f.bytesCut = 42; }), 989, 11, false },
        { "AIFF 8-bit", aiff (2, 8), 1000, 0, true },
        { "AIFF 16-bit", aiff (2, 16), 1000, 0, true },
        { "AIFF 24-bit mono", aiff (1, 24), 1000, 0, true },
        { "AIFF 32-bit", aiff (2, 32), 1000, 0, true },
        { "AIFF-C little-endian 16-bit", aiff (2, 16, "sowt"), 1000, 0, true },
        { "AIFF-C 32-bit float", aiff (2, 32, "fl32"), 1000, 0, true },
        { "AIFF-C 64-bit float", aiff (2, 64, "fl64"), 1000, 0, false },
        { "AIFF with an odd-length chunk before the samples", with (aiff (2, 16), [] (Fixture& f) { f.oddChunkFirst = true; }), 1000, 0, true },
        { "AIFF, sample data size 0xFFFFFFFF", with (aiff (2, 24), [] (Fixture& f) { f.dataSize = 0xffffffffu; }), 1000, 0, false },
        { "AIFF announcing 48000 frames", with (aiff (2, 16), [] (Fixture& f) { f.commFrames = 48000; f.dataSize = 8 + 48000 * 4; }), 1000, 47000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto isAiff = c.fixture.container == Container::aiff || c.fixture.container == Container::aifc;
        // Every case overwrites the same scratch file, named with the extension that matches its
        // container.
        const auto file = scratch[isAiff ? "fixture.aif" : "fixture.wav"];
        const auto data = fileOf (c.fixture);
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));

        morrowglass::OpenedAudioFile opened;
        const auto result = morrowglass::openAudioFile (file, opened);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (opened.layout.frames, c.frames);
        EXPECT_EQ (opened.layout.framesMissing, c.missing);
        EXPECT_EQ (opened.layout.sampleRate, 48000.0);

        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        // Starting at -1 shows whether readAudioFile actually wrote the count.
        juce::int64 missing = -1;
        ASSERT_TRUE (morrowglass::readAudioFile (file, audio, rate, &missing).wasOk());
        ASSERT_EQ (audio.getNumSamples(), c.frames) << "nothing is read, or held, beyond what the file holds";
        ASSERT_EQ (audio.getNumChannels(), c.fixture.channels);
        EXPECT_EQ (missing, c.missing);

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_NEAR (audio.getSample (ch, i), expectedSample (c.fixture, ch, i), 1.0e-7f) << ch << ":" << i;

        if (c.frameworkReadsIt)
        {
            const auto theirs = readByTheFramework (file);
            ASSERT_EQ (theirs.getNumSamples(), audio.getNumSamples());
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_EQ (audio.getSample (ch, i), theirs.getSample (ch, i)) << ch << ":" << i;
        }
    }
}

TEST (AudioFiles, WhatCannotBeRenderedIsRefusedWithItsReason)
{
    Scratch scratch;
    const auto file = scratch["fixture"];

    auto fixture = [] (auto&& change)
    {
        Fixture f;
        change (f);
        return f;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        const char* message;
    };
    // A-law is format tag 6 at 8 bits. Zero frames give an empty data chunk. One 16-bit stereo
    // frame is 4 bytes, so cutting 2 bytes leaves only half a frame.
    const Case cases[] = {
        { "text", juce::MemoryBlock ("these are notes, not audio", 26), "unsupported or damaged audio file (WAV and AIFF are supported)" },
        { "A-law WAV", fileOf (fixture ([] (Fixture& f) { f.formatTag = 6; f.bits = 8; })), "is compressed" },
        { "mu-law AIFF-C", fileOf (fixture ([] (Fixture& f) { f.container = Container::aifc; f.compression = "ulaw"; })), "'ulaw' is not supported" },
        { "WAV 16-bit float", fileOf (fixture ([] (Fixture& f) { f.isFloat = true; f.bits = 16; })), "16-bit floating-point samples are not supported" },
        { "WAV without its samples", fileOf (fixture ([] (Fixture& f) { f.frames = 0; })), "holds no audio" },
        { "WAV cut before its first frame", fileOf (fixture ([] (Fixture& f) { f.frames = 1; f.bytesCut = 2; })), "holds no audio" },
        { "six channels", fileOf (fixture ([] (Fixture& f) { f.channels = 6; })), "has 6 channels; only mono and stereo" },
        { "4 kHz", fileOf (fixture ([] (Fixture& f) { f.rate = 4000; })), "unsupported sample rate of 4000 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.data.getData(), c.data.getSize()));
        morrowglass::OpenedAudioFile opened;
        const auto result = morrowglass::openAudioFile (file, opened);
        ASSERT_TRUE (result.failed());
        // Only a part of each message is required, so the wording around it may vary.
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
    }
}

// The command renders what it reads: a streamed 64-bit file to its end, and a
// file whose header claims three hours only as far as it goes, with a warning.
TEST (AudioFiles, TheCommandRendersStreamedAndLyingFilesAsFarAsTheyGo)
{
    Scratch scratch;
    Fixture streamed;
    streamed.bits = 64;
    streamed.isFloat = true;
    streamed.extensible = true;
    streamed.frames = 4800;
    // Both RIFF and data sizes are left open, so only the end of the file marks how far the
    // samples go.
    streamed.riffSize = streamed.dataSize = 0xffffffffu;
    Fixture lying;
    lying.frames = 4800;
    // The header announces 0x7FFFFFFF / 4 ≈ 536.9 million frames, about 3.1 hours at 48 kHz, while
    // the file holds 4800.
    lying.dataSize = 0x7fffffffu;

    for (const auto& [fixture, name, warning] : { std::tuple { streamed, "streamed.wav", "" },
                                                  std::tuple { lying, "lying.wav", "lying.wav is cut short" } })
    {
        SCOPED_TRACE (name);
        const auto data = fileOf (fixture);
        ASSERT_TRUE (scratch[name].replaceWithData (data.getData(), data.getSize()));
        const auto run = runCli ({ "render", juce::String ("@") + name, "@out.wav", "--set", "decay=0.3", "--plugin",
                                   bundle().getFullPathName() }, scratch.directory);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // For the streamed file the warning is empty, so this checks that no "cut short" line is
        // printed. The check after it always passes for an empty warning and tests only the lying
        // file.
        EXPECT_EQ (run.output.contains ("cut short"), juce::String (warning).isNotEmpty()) << run.output;
        EXPECT_TRUE (run.output.contains (warning)) << run.output;

        juce::AudioBuffer<float> out;
        double rate = 0.0;
        ASSERT_TRUE (morrowglass::readAudioFile (scratch["out.wav"], out, rate).wasOk());
        EXPECT_GT (out.getNumSamples(), 4800) << "the input and its tail";
        // The bound is the input plus three seconds at 48 kHz, far below the hours the header
        // claimed.
        EXPECT_LT (out.getNumSamples(), 4800 + 48000 * 3) << "not the hours the header claimed";
    }
}

// The tool's own files, 24-bit and 32-bit float, read by sox without a
// warning and by the framework's reader as the tool wrote them.
TEST (AudioFiles, WrittenFilesAreReadByOtherProgramsWithoutWarning)
{
    Scratch scratch;
    // 4801 frames written at 44100 Hz last 0.1089 s, which soxi reports as 00:00:00.11.
    juce::AudioBuffer<float> audio (2, 4801);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, (float) signal (c, i));

    for (const bool asFloat : { false, true })
    {
        SCOPED_TRACE (asFloat ? "float" : "24-bit");
        const auto file = scratch[asFloat ? "float.wav" : "int.wav"];
        ASSERT_TRUE (morrowglass::writeWavFile (file, audio, 44100.0, asFloat).wasOk());

        juce::ChildProcess soxi;
        ASSERT_TRUE (soxi.start (juce::StringArray { MORROWGLASS_SOXI, file.getFullPathName() },
                                 juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto report = soxi.readAllProcessOutput();
        EXPECT_EQ (soxi.getExitCode(), 0u) << report;
        EXPECT_FALSE (report.containsIgnoreCase ("warn")) << report;
        EXPECT_TRUE (report.contains ("Sample Rate    : 44100")) << report;
        EXPECT_TRUE (report.contains ("Duration       : 00:00:00.11 = 4801 samples")) << report;
        EXPECT_TRUE (report.contains (asFloat ? "32-bit Floating Point PCM" : "24-bit Signed Integer PCM")) << report;

        const auto theirs = readByTheFramework (file);
        ASSERT_EQ (theirs.getNumSamples(), audio.getNumSamples());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_NEAR (theirs.getSample (c, i), audio.getSample (c, i), asFloat ? 0.0f : 1.0e-6f) << c << ":" << i;
    }
}
