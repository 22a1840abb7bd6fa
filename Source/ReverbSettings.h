#pragma once

#include <cstdint>
#include <cstring>

// The engine-facing settings, condensed from the parameters and stamped with a
// version. The audio thread reconfigures the engine only when the version moves,
// because reconfiguring means new coefficients, delay sizes and filter designs.
struct ReverbSettings
{
    float earlySend = 1.0f;
    float dryLevel = 0.0f;
    float earlyLevel = 1.0f;
    float lateLevel = 1.0f;
    float roomSize = 0.8f;
    float width = 1.0f;
    float preDelay = 0.0f;
    float diffusion = 0.75f;
    float decay = 2.5f;
    float dampingLoFreq = 200.0f;
    float dampingLoMult = 1.0f;
    float dampingHiFreq = 6000.0f;
    float dampingHiMult = 1.0f;
    float modRate = 0.3f;
    float modDepth = 0.05f;
    float wanderHz = 0.15f;
    std::int32_t version = 0;
};

static_assert (sizeof (ReverbSettings) == 17 * 4, "ReverbSettings must stay seventeen packed 32-bit fields");

// Bit-for-bit comparison: -0.0 and +0.0 differ, identical NaN patterns match.
inline bool sameBits (const ReverbSettings& a, const ReverbSettings& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (ReverbSettings)) == 0;
}

// The same for one field.
inline bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Versions run 1 … 99998 and then start again at 1; 0 only ever means "never
// published", so a wrapped version still differs from the last applied one.
inline std::int32_t nextSettingsVersion (std::int32_t version) noexcept
{
    const auto next = static_cast<std::uint32_t> (version) + 1u;
    return next >= 99999u ? 1 : static_cast<std::int32_t> (next);
}

// Publishes `current` when it differs in any bit from the last publication:
// it gets the next version and becomes the new `lastPushed`. Returns whether
// a new version was published.
inline bool publishIfChanged (ReverbSettings& current, ReverbSettings& lastPushed) noexcept
{
    if (sameBits (current, lastPushed))
        return false;

    current.version = nextSettingsVersion (current.version);
    lastPushed = current;
    return true;
}
