#pragma once

// What a host shows for parameter values and what typed text means, written
// out by hand: the processor's tests and the hosted bundle's tests both check
// these, so the editor, the plug-in and a DAW cannot drift apart.
#include <juce_core/juce_core.h>

#include <cmath>

namespace parametertext
{
struct ShownValue
{
    const char* id;
    float value;       // in the parameter's own unit
    const char* text;  // as the host shows it
};

inline const ShownValue shownValues[] = {
    { "decay", 2.5f, "2.50 s" },
    { "decay", 0.1f, "0.10 s" },
    { "decay", 10.05f, "10.05 s" },
    { "preDelay", 35.0f, "35 ms" },
    { "preDelay", 34.6f, "35 ms" },
    { "focusRecovery", 1200.0f, "1200 ms" },
    { "eqHiCut", 12000.0f, "12.0 kHz" },
    { "dampingHiFreq", 12345.0f, "12.3 kHz" },
    { "inHiCut", 20000.0f, "20.0 kHz" },
    { "eqLoCut", 250.0f, "250 Hz" },
    { "eqLoCut", 1000.0f, "1.0 kHz" },
    { "dampingLoFreq", 999.7f, "1.0 kHz" },   // rounds up into the kHz range
    { "modRate", 0.02f, "0.02 Hz" },
    { "modRate", 10.0f, "10.00 Hz" },
    { "roomSize", 60.0f, "60 %" },
    { "mix", 33.3f, "33 %" },
    { "outputGain", -3.0f, "-3.0 dB" },
    { "outputGain", -0.04f, "0.0 dB" },       // no "-0.0"
    { "inputGain", 24.0f, "24.0 dB" },
    { "dampingHiMult", 0.8f, "0.80 x" },
    { "earlySend", 2.0f, "2.00 x" },
    { "wanderHz", 0.15f, "0.15 ms" },
    { "bassBoost", 12.0f, "12.0" },           // read by nothing: no unit
    { "crossApFc", 200.0f, "200" },
    { "verbAlgo", 19.0f, "Cathedral M" },
    { "pageNum", 1.0f, "1" },
};

struct TypedText
{
    const char* id;
    const char* text;
    float value;       // what it sets, in the parameter's own unit
};

inline const TypedText typedTexts[] = {
    { "decay", "2.50 s", 2.5f },
    { "decay", "2.5", 2.5f },
    { "decay", "750 ms", 0.75f },
    { "decay", "1.2.3", 1.2f },                // the leading number counts
    { "decay", "long", 0.1f },                 // no number: 0, clamped to the minimum
    { "decay", "", 0.1f },
    { "decay", "nan", 0.1f },                  // words are no numbers
    { "decay", "inf", 0.1f },
    { "decay", "1e999", 20.0f },               // too large for a float: the maximum
    { "eqHiCut", "20k", 20000.0f },
    { "eqHiCut", "20 kHz", 20000.0f },
    { "eqHiCut", "5.5K", 5500.0f },
    { "eqHiCut", "12.0 kHz", 12000.0f },
    { "eqHiCut", "15000 Hz", 15000.0f },
    { "eqHiCut", "1e3", 1000.0f },
    { "eqLoCut", "250 Hz", 250.0f },
    { "focusRecovery", "1e3", 1000.0f },
    { "focusRecovery", "0.5 s", 500.0f },
    { "preDelay", " 35 ms ", 35.0f },
    { "outputGain", "-3 dB", -3.0f },
    { "outputGain", "-3.0 dB", -3.0f },
    { "outputGain", "+6dB", 6.0f },
    { "outputGain", "-30 dB", -24.0f },         // clamped to the range
    { "inputGain", "abc 5", 0.0f },             // text must start with the number
    { "mix", "60 %", 60.0f },
    { "mix", "60%", 60.0f },
    { "dampingHiMult", "0.80 x", 0.8f },
    { "dampingHiMult", "0.1", 0.2f },
    { "roomSize", "150", 100.0f },
    { "verbAlgo", "Palace M", 22.0f },
};

// The step of the last digit a text shows, in the parameter's own unit:
// "2.50 s" shows hundredths, "12.0 kHz" steps of 100 Hz, "60 %" whole percent.
inline double displayedStep (const juce::String& text)
{
    const auto number = text.upToFirstOccurrenceOf (" ", false, false);
    const auto decimals = number.containsChar ('.') ? number.fromFirstOccurrenceOf (".", false, false).length() : 0;
    const auto scale = text.endsWith ("kHz") ? 1000.0 : 1.0;
    return std::pow (10.0, -decimals) * scale;
}
} // namespace parametertext
