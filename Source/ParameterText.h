#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

// How a float parameter's value reads in the host and in the editor, and what
// text typed back there means. One pair of functions serves both, so the two
// always agree.
namespace mgl
{
// The value with the unit and a precision that suits the parameter's range:
// "2.50 s", "35 ms", "12.0 kHz", "250 Hz", "60 %", "-3.0 dB", "0.80 x".
juce::String formatParameterValue (const ParameterSpec& spec, float value);

// What a typed text says, read by the one grammar every entry shares (a host's
// value field, the editor's entry, the command-line tool's --set): the decimal
// number it starts with, times what follows it, and whether what follows is
// something this parameter knows: nothing, its unit, a "k" for thousands with
// or without the unit ("20k", "20 kHz"), or the other time unit ("750 ms"
// under seconds, "0.5 s" under milliseconds).
struct ParameterTextReading
{
    bool hasNumber = false;
    bool suffixKnown = false;
    double value = 0.0; // in the parameter's own unit, not clamped
};
ParameterTextReading readParameterText (const ParameterSpec& spec, const juce::String& text);

// The value a text stands for, in the parameter's own unit and not yet
// clamped to its range, as hosts and the editor read it. It accepts what formatParameterValue shows, with or
// without the unit, an exponent ("1e3") and a "k" for thousands ("20k",
// "20 kHz"); "ms" and "s" convert between the two time units. Text that does
// not start with a number reads as 0, as the framework's own reading does.
float parseParameterText (const ParameterSpec& spec, const juce::String& text);
} // namespace mgl
