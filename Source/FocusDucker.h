#pragma once

#include <JuceHeader.h>

#include "DecibelGain.h"
#include "FocusFollowerLanes.h"
#include "StageLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

/** Peak envelope follower of one key channel: fast attack, settable release. */
struct FocusFollower
{
    float sampleRate = 44100.0f;
    float attackFactor = 0.0f;
    float releaseFactor = 0.0f;
    float envelope = 0.0f;

    /** One one-pole step towards |x|, using the attack while the input rises. */
    float process (float x) noexcept
    {
        const auto coef = x > envelope ? attackFactor : releaseFactor;
        envelope = followerStep (coef, 1.0f - coef, envelope, x);
        return envelope;
    }
};

/**
    Ducks the wet signal while the dry input is loud, so the reverb stays out
    of the way of the source and swells back in the gaps.

    A compressor with the dry signal as side chain: peak followers per channel
    (1 ms attack), the loudest envelope against a threshold set by the strength
    (0 to -60 dBFS), ratio 4:1 with the soft knee this product has always had,
    then a per-sample one-pole glide (factor 0.995) on the gain.

    The knee is two pieces that deliberately do not meet: over^2 / 24 below an
    excess of 6 dB and over - 3 from there on, both scaled by (1 - 1/ratio).
    That small step at 6 dB is part of the sound users know and is kept.
*/
class FocusDucker
{
public:
    FocusDucker() = default;

    /** Allocates when the channel count grows; call off the audio path. */
    void prepare (double newSampleRate, int numChannels)
    {
        sampleRate = (float) newSampleRate;

        followers.resize ((size_t) std::max (1, numChannels));

        for (auto& follower : followers)
        {
            follower.sampleRate = sampleRate;
            follower.attackFactor = std::exp (-1.0f / (0.001f * sampleRate));
            follower.releaseFactor = std::exp (-1.0f / (0.15f * sampleRate));
            follower.envelope = 0.0f;
        }

        gain = 1.0f;
        factorsRecoveryMs = std::numeric_limits<float>::quiet_NaN();
    }

    /** Strength in percent (0 to 100 maps to a threshold of 0 to -60 dBFS) and
        recovery (release) in ms, floored at 5 ms. Called every block. */
    void setParameters (float strengthPercent, float recoveryMs) noexcept
    {
        thresholdDb = strengthPercent * -60.0f / 100.0f;
        threshold = thresholdGain (thresholdDb);
        ratio = 4.0f;

        // The factors depend only on the recovery and the rate: at small
        // blocks four expf calls per block would show in the cost.
        if (recoveryMs == factorsRecoveryMs)
            return;

        factorsRecoveryMs = recoveryMs;
        const auto releaseSeconds = recoveryMs > 5.0f ? recoveryMs * 0.001f : 0.005f;

        for (auto& follower : followers)
        {
            follower.attackFactor = std::exp (-1.0f / (follower.sampleRate * 0.001f));
            follower.releaseFactor = std::exp (-1.0f / (follower.sampleRate * releaseSeconds));
        }
    }

    /** Scales the wet buffer in place by the gain the key asks for; the key is
        read at the same channel indices as the wet buffer. */
    void processBlock (juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& key) noexcept
    {
        jassert (wet.getNumChannels() <= key.getNumChannels());
        jassert (wet.getNumChannels() <= (int) followers.size());

        const auto numChannels = std::min ({ wet.getNumChannels(), key.getNumChannels(), (int) followers.size() });
        const auto numSamples = std::min (wet.getNumSamples(), key.getNumSamples());
        auto* const* wetData = wet.getArrayOfWritePointers();
        const auto* const* keyData = key.getArrayOfReadPointers();

       #if defined(__SSE2__)
        if (numChannels == 2 && stagelanes::active())
        {
            processStereoLanes (wetData, keyData, numSamples);
            return;
        }
       #endif

        for (int i = 0; i < numSamples; ++i)
        {
            auto peak = 0.0f;

            for (int c = 0; c < numChannels; ++c)
                peak = std::max (peak, followers[(size_t) c].process (std::abs (keyData[c][i])));

            gain = 0.995f * gain + (1.0f - 0.995f) * targetGain (peak);

            for (int c = 0; c < numChannels; ++c)
                wetData[c][i] *= gain;
        }
    }

    /** Gain computer: the target gain for an envelope peak. */
    float targetGain (float peak) const noexcept
    {
        if (! (peak > threshold))
            return 1.0f;

        const auto level = juce::Decibels::gainToDecibels (peak);
        const auto over = level - thresholdDb;
        const auto reductionDb = (1.0f - 1.0f / ratio) * kneeDb (over);

        return juce::Decibels::decibelsToGain (-reductionDb);
    }

    /** The knee shape before the ratio is applied, for an excess in dB. */
    static float kneeDb (float over) noexcept
    {
        return over < 6.0f ? over * over / 24.0f : over - 3.0f;
    }

   #if defined(__SSE2__)
    /** Whether there are followers for a stereo key (StereoGains). */
    bool hasStereoFollowers() const noexcept { return followers.size() >= 2; }

    /** The stereo key's gains one sample after the other, for a pass that
        applies each one as it goes (processBlock's stereo loop, and the
        processor's single pass over the wet path's last stages): next is the
        scalar loop's step for the followers, the gain computer and the glide.
        Takes the followers' envelopes and the gain when made; finish hands
        them back. */
    class StereoGains
    {
    public:
        explicit StereoGains (FocusDucker& d) noexcept
            : ducker (d), pair (d.followers[0], d.followers[1]), gain (d.gain)
        {
        }

        float next (const float* keyL, const float* keyR) noexcept
        {
            gain = 0.995f * gain + (1.0f - 0.995f) * ducker.targetGain (pair.stepPeak (keyL, keyR));
            return gain;
        }

        void finish() noexcept
        {
            pair.storeTo (ducker.followers[0], ducker.followers[1]);
            ducker.gain = gain;
        }

    private:
        FocusDucker& ducker;
        FocusFollowerLanes<FocusFollower> pair;
        float gain;
    };
   #endif

    float getGain() const noexcept                      { return gain; }
    float getThreshold() const noexcept                 { return threshold; }
    float getThresholdDb() const noexcept               { return thresholdDb; }
    const std::vector<FocusFollower>& getFollowers() const noexcept { return followers; }

private:
   #if defined(__SSE2__)
    /** The loop above for a stereo key, with the two followers on lanes
        (FocusFollowerLanes). The peak, the gain computer and the glide are the
        scalar code above, per sample as before; only the scaling of the wet
        signal waits until a run of gains is known, and is then one product
        per sample as before. */
    void processStereoLanes (float* const* wetData, const float* const* keyData, int numSamples) noexcept
    {
        StereoGains run (*this);

        constexpr int runLength = 256;
        float gains[runLength];

        for (int start = 0; start < numSamples; start += runLength)
        {
            const auto n = std::min (runLength, numSamples - start);
            const auto* keyL = keyData[0] + start;
            const auto* keyR = keyData[1] + start;

            for (int i = 0; i < n; ++i)
                gains[i] = run.next (keyL + i, keyR + i);

            juce::FloatVectorOperations::multiply (wetData[0] + start, gains, n);
            juce::FloatVectorOperations::multiply (wetData[1] + start, gains, n);
        }

        run.finish();
    }
   #endif

    std::vector<FocusFollower> followers;
    float sampleRate = 44100.0f;
    float thresholdDb = 0.0f;
    float threshold = 1.0f;
    float ratio = 4.0f;
    float gain = 1.0f;
    DecibelGain thresholdGain;
    float factorsRecoveryMs = std::numeric_limits<float>::quiet_NaN();  // NaN: to be worked out
};
