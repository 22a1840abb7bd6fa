#pragma once

#include "ReverbSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

/**
    Paces the settings whose changes the late network's recursions cannot
    take at any speed. Each setting on its own gives a stable network; what
    runs away is a network whose coefficients are switched too often or by
    too much while its state carries over. Two kinds of setting need it.

    The decay shelves (the decay time, the room size and the four damping
    controls design them). Each shelf is a direct-form section: its state is
    its last inputs and outputs, kept as they are when a new design arrives.
    Every design is stable and loses energy, but switching designs sample
    after sample is another system altogether: at low rates the high
    crossover spans nearly the whole band (1 kHz to the 0.49-of-the-rate
    limit is 0.09 to 0.98 of Nyquist at 22.05 kHz), the poles swing between
    near z = 1 and near z = -1, and the products of such sections grow
    without bound (with a new random crossover every sample at 22.05 kHz, by
    about 0.05 dB a sample). Held for a few milliseconds, each design settles
    what a switch stirred up before the next one comes. So these six are
    taken over at most once per decayInterval: a change that comes sooner
    after the last one waits for the rest of the interval and is then taken
    whole, with whatever the settings are by then.

    The diffusion (the coefficient g of the loop allpasses, and of the input
    diffusers). A Schroeder allpass is lossless for a fixed g: what its
    memory holds counts with the weight 1 - g^2. A new g re-weighs all of it
    at once, by r = (1 - g'^2) / (1 - g^2), and a jump there and back leaves
    the loop louder by about (ln r)^2 times the share of its energy the
    allpasses hold (the gain of one way and the loss of the other do not
    cancel). With a long decay the network loses a fraction of a decibel per
    second, so jumps back and forth pump it up without bound (90 % and 50 %
    ten times a second with a 20 s decay; 99 % and 50 % even once a second).
    Measured as atanh(g), where ln r is about twice the distance moved, the
    coefficient therefore moves by at most diffusionSlewPerSecond x T and at
    most diffusionStepPerRootSecond x sqrt(T) after standing still for T
    seconds: the first bound keeps sweeps slow, the second keeps the sum of
    the squared steps (what the pumping grows with) below one per second,
    which a 20 s decay outweighs three times over. (At g = +-1 itself the
    allpass passes its input straight through and its memory is not heard at
    all; the engine clears that memory when g leaves +-1.)

    Both allowances grow with the time a setting stood still: a change after
    a pause is taken whole. A host that moves the decay settings at most once
    per 5 ms (blocks of 256 samples at 48 kHz or more) and the diffusion
    within those bounds (a sweep across most of the range in a second or
    more, steps of a few per cent per block, a hall change a second or two
    after the last) is followed exactly as before this pacing existed; only
    faster automation is thinned out. Every other setting is taken at once.

    Audio-thread only, like the settings it paces.
*/
class EngineSettingsPace
{
public:
    /** The shortest time between two designs of the decay shelves. */
    static constexpr double decayIntervalSeconds = 0.005;

    /** How far the diffusion may move after standing still for T seconds,
        in atanh(coefficient): at most this times T... */
    static constexpr double diffusionSlewPerSecond = 3.0;
    /** ...and at most this times sqrt(T). */
    static constexpr double diffusionStepPerRootSecond = 1.0;

    /** The diffusion is measured as atanh of at most this coefficient: a
        coefficient of 1 is reached from there like any other value. */
    static constexpr float largestMeasuredDiffusion = 0.999f;

    /** The allowances at the rate; the next changes are taken at once. */
    void prepare (double sampleRate) noexcept
    {
        decayInterval = std::max (1, (int) std::floor (decayIntervalSeconds * sampleRate));
        rate = sampleRate;
        // Long enough a pause for a move across the whole measured range.
        const auto range = 2.0 * (double) measure (1.0f);
        const auto longestPause = std::max (range / diffusionSlewPerSecond,
                                            std::pow (range / diffusionStepPerRootSecond, 2.0));
        diffusionPauseCap = (int) std::ceil (longestPause * sampleRate);
        restart();
    }

    /** For engines that start again from silence: no change has anything to
        stir up there, so the next ones are taken at once. */
    void restart() noexcept
    {
        sinceDecayTaken = decayInterval;
        sinceDiffusionMoved = diffusionPauseCap;
    }

    /** What the engines run with next: `wanted`, except that its decay
        settings stay those of `running` while the interval since they last
        changed has not passed yet, and its diffusion moves from that of
        `running` by no more than the time since it last moved allows. */
    ReverbSettings next (const ReverbSettings& wanted, const ReverbSettings& running) noexcept
    {
        auto paced = wanted;

        if (! sameDecay (wanted, running))
        {
            if (sinceDecayTaken >= decayInterval)
                sinceDecayTaken = 0;
            else
                copyDecay (running, paced);
        }

        if (! sameBits (wanted.diffusion, running.diffusion))
        {
            paced.diffusion = diffusionTowards (running.diffusion, wanted.diffusion);
            sinceDiffusionMoved = 0;
        }

        return paced;
    }

    /** Whether `running` is short of `wanted` in a way the next block can
        make up for: decay settings held back whose interval has passed, or a
        diffusion on its way. */
    bool heldChangeIsDue (const ReverbSettings& wanted, const ReverbSettings& running) const noexcept
    {
        return (sinceDecayTaken >= decayInterval && ! sameDecay (wanted, running))
               || ! sameBits (wanted.diffusion, running.diffusion);
    }

    /** Counts the samples the engines ran since the last changes. */
    void elapse (int numSamples) noexcept
    {
        const auto n = std::max (0, numSamples);
        sinceDecayTaken = std::min (decayInterval, sinceDecayTaken + n);
        sinceDiffusionMoved = std::min (diffusionPauseCap, sinceDiffusionMoved + n);
    }

private:
    static float measure (float coefficient) noexcept
    {
        return std::atanh (std::clamp (coefficient, -largestMeasuredDiffusion, largestMeasuredDiffusion));
    }

    float diffusionTowards (float from, float to) const noexcept
    {
        const auto seconds = (double) sinceDiffusionMoved / rate;
        const auto allowed = (float) std::min (diffusionSlewPerSecond * seconds,
                                               diffusionStepPerRootSecond * std::sqrt (seconds));
        const auto start = measure (from);
        const auto distance = measure (to) - start;

        if (std::abs (distance) <= allowed)
            return to;

        return std::tanh (start + std::copysign (allowed, distance));
    }

    static bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }

    static bool sameDecay (const ReverbSettings& a, const ReverbSettings& b) noexcept
    {
        return sameBits (a.decay, b.decay) && sameBits (a.roomSize, b.roomSize)
               && sameBits (a.dampingLoFreq, b.dampingLoFreq) && sameBits (a.dampingLoMult, b.dampingLoMult)
               && sameBits (a.dampingHiFreq, b.dampingHiFreq) && sameBits (a.dampingHiMult, b.dampingHiMult);
    }

    static void copyDecay (const ReverbSettings& from, ReverbSettings& to) noexcept
    {
        to.decay = from.decay;
        to.roomSize = from.roomSize;
        to.dampingLoFreq = from.dampingLoFreq;
        to.dampingLoMult = from.dampingLoMult;
        to.dampingHiFreq = from.dampingHiFreq;
        to.dampingHiMult = from.dampingHiMult;
    }

    int decayInterval = 1;
    double rate = 48000.0;
    int diffusionPauseCap = 1;
    int sinceDecayTaken = 1;
    int sinceDiffusionMoved = 1;
};
