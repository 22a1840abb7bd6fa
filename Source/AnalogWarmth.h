#pragma once

#include <JuceHeader.h>

#include "DecibelGain.h"
#include "LinearRamp.h"
#include "OversamplerLanes.h"
#include "SampleSanitiser.h"
#include "StageLanes.h"
#include "WarmthCurveLanes.h"
#include "WarmthCurveWide.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

/**
    Soft saturation of the wet signal, run at twice the sample rate so the
    harmonics it creates above Nyquist are filtered away before decimation.

    Curve: v = 0.85 y + 0.15 y |y| with y = drive x input, then tanh(v). There is
    deliberately no make-up gain: at low levels the stage scales by 0.85 x drive.
    The drive (0 to +12 dB as a linear factor) glides over 2 ms at the rate the
    curve runs at: it advances once per up-sampled frame and that value serves
    every channel, so both sides glide alike whatever the block size. It stands
    still while the stage is bypassed.
*/
template <typename SampleType>
class AnalogWarmth
{
public:
    static_assert (std::is_same_v<SampleType, float>, "The warmth curve is evaluated in float arithmetic");

    using Oversampler = juce::dsp::Oversampling<SampleType>;

    AnalogWarmth() = default;

    /** Builds a fresh 2x half-band polyphase IIR oversampler (maximum quality,
        no integer-latency padding) for the channel count and block size.
        Allocates; call off the audio path. */
    void prepare (double sampleRate, int numChannels, int maximumBlockSize)
    {
        oversampling = std::make_unique<Oversampler> ((size_t) std::max (0, numChannels), 1,
                                                      Oversampler::filterHalfBandPolyphaseIIR,
                                                      true, false);
        maxBlockSize = std::max (0, maximumBlockSize);
        oversampling->initProcessing ((size_t) maxBlockSize);
        lanes.prepare (std::max (0, numChannels), maxBlockSize);
        drives.assign (2 * (size_t) maxBlockSize, 0.0f);

        const auto curveRate = sampleRate * (double) oversampling->getOversamplingFactor();
        // From zero, as in a new instance, whatever drive the stage ran
        // with before: a host that prepares again starts afresh.
        drive.setCurrentAndTarget (0.0f);
        drive.reset ((int) std::floor (0.002 * curveRate));
        drive.setTarget (1.0f);

        enabled = false;
    }

    /** Takes the warmth control in percent; 0.1 % or less bypasses the stage. */
    void setDrive (float percent) noexcept
    {
        const auto w = juce::jlimit (0.0f, 100.0f, percent);
        drive.setTarget (driveGain (12.0f * w / 100.0f));
        enabled = w > 0.1f;
    }

    void processBlock (juce::AudioBuffer<SampleType>& buffer) noexcept
    {
        if (! enabled || oversampling == nullptr || maxBlockSize <= 0)
            return;

        juce::dsp::AudioBlock<SampleType> block (buffer);
        const auto numChannels = std::min (block.getNumChannels(), oversampling->numChannels);
        jassert (block.getNumChannels() <= oversampling->numChannels);

        if (numChannels == 0)
            return;

        block = block.getSubsetChannelBlock (0, numChannels);

        // The oversampler is sized for the prepared block length; anything
        // longer is taken in pieces rather than overrunning its buffers.
        const auto total = block.getNumSamples();

        for (size_t start = 0; start < total; start += (size_t) maxBlockSize)
        {
            auto piece = block.getSubBlock (start, std::min ((size_t) maxBlockSize, total - start));
            processPiece (piece);
        }

        // Only an overflow of absurdly large input can get here; the
        // oversampler's filters would keep it for good, so they restart from
        // silence and the block's non-finite samples are silenced.
        if (samplesanitiser::silenceNonFinite (buffer))
        {
            oversampling->reset();
            lanes.reset();
        }
    }

    bool isEnabled() const noexcept                   { return enabled; }
    const LinearRamp& getRamp() const noexcept        { return drive; }
    const Oversampler* getOversampler() const noexcept { return oversampling.get(); }

private:
    void processPiece (juce::dsp::AudioBlock<SampleType>& piece) noexcept
    {
       #if defined(__SSE2__)
        if (stagelanes::active() && lanes.isReady())
        {
            processPieceOnLanes (piece);
            return;
        }
       #endif

        auto up = oversampling->processSamplesUp (piece);
        const auto numChannels = up.getNumChannels();
        const auto numFrames = up.getNumSamples();
        size_t i = 0;

        // While the drive glides, each up-sampled frame takes the next value
        // and every channel of the frame uses it.
        for (; i < numFrames && drive.isSmoothing(); ++i)
        {
            const auto d = drive.getNextValue();

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                auto* data = up.getChannelPointer (channel);
                data[i] = saturate (d, data[i]);
            }
        }

        // The rest of the piece runs at the standing drive, channel by channel.
        if (i < numFrames)
        {
            const auto d = drive.getNextValue();

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                auto* data = up.getChannelPointer (channel);

                for (size_t j = i; j < numFrames; ++j)
                    data[j] = saturate (d, data[j]);
            }
        }

        oversampling->processSamplesDown (piece);
    }

   #if defined(__SSE2__)
    /** processPiece on the oversampler's lanes: each channel pair is
        up-sampled, saturated and down-sampled. The drive takes the next value
        for the even and then for the odd up-sampled frame, both channels of a
        frame sharing it; every channel pair runs the same stretch of the
        ramp, so its values are taken once for the piece. */
    void processPieceOnLanes (juce::dsp::AudioBlock<SampleType>& piece) noexcept
    {
        const auto numChannels = (int) piece.getNumChannels();
        const auto numFrames = (int) piece.getNumSamples();
        const auto numDrives = 2 * (size_t) numFrames;
        size_t i = 0;

        for (; i < numDrives && drive.isSmoothing(); ++i)
            drives[i] = drive.getNextValue();

        std::fill (drives.begin() + (std::ptrdiff_t) i, drives.begin() + (std::ptrdiff_t) numDrives, drive.getTarget());

        const auto wide = stagelanes::wideActive() && tanhlanes::matchesCLibrary;

        for (int channel = 0; channel < numChannels; channel += 2)
        {
            lanes.process (channel / 2, piece.getChannelPointer ((size_t) channel),
                           channel + 1 < numChannels ? piece.getChannelPointer ((size_t) channel + 1) : nullptr,
                           numFrames, [this, wide] (float* frames, int n)
                           {
                              #if defined(STAGELANES_WIDE)
                               if (wide)
                               {
                                   warmthcurve::saturateEightLanes (frames, drives.data(), n);
                                   return;
                               }
                              #endif
                               juce::ignoreUnused (wide);
                               warmthcurve::saturateLanes (frames, drives.data(), n);
                           });
        }

        lanes.snapStatesToZero();
    }

   #endif

    static SampleType saturate (SampleType drive, SampleType x) noexcept
    {
        const auto y = drive * x;
        return std::tanh (warmthcurve::shape (y));
    }

    std::unique_ptr<Oversampler> oversampling;
    OversamplerLanes lanes;
    LinearRamp drive;
    std::vector<float> drives; // the drive of every up-sampled frame of a piece, on the lanes
    DecibelGain driveGain;
    bool enabled = false;

    int maxBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (AnalogWarmth)
};
