#include "ParameterText.h"

#include <cmath>
#include <string>
#include <string_view>

namespace mgl
{
namespace
{
// Rounded the way the text shows it; -0 becomes 0, so nothing reads "-0.0 dB".
double roundTo (double value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    const auto rounded = std::round (value * scale) / scale;
    return rounded == 0.0 ? 0.0 : rounded;
}

juce::String fixedPoint (double value, int decimals)
{
    const auto rounded = roundTo (value, decimals);
    return decimals > 0 ? juce::String (rounded, decimals) : juce::String ((juce::int64) rounded);
}

const char* unitSuffix (ValueUnit unit)
{
    switch (unit)
    {
        case ValueUnit::percent:      return " %";
        case ValueUnit::milliseconds: return " ms";
        case ValueUnit::seconds:      return " s";
        case ValueUnit::hertz:        return " Hz";
        case ValueUnit::decibels:     return " dB";
        case ValueUnit::factor:       return " x";
        case ValueUnit::none:         break;
    }

    return "";
}

bool isDigit (char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number that starts the text: a sign, digits with at
// most one point, then an exponent only where digits follow the "e". Words
// such as "inf" or "nan" are no number here, so they cannot reach a parameter.
size_t leadingNumberLength (std::string_view text)
{
    size_t i = 0;
    auto skipDigits = [&text, &i]
    {
        const auto start = i;
        while (i < text.size() && isDigit (text[i]))
            ++i;
        return i - start;
    };

    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;

    auto mantissaDigits = skipDigits();

    if (i < text.size() && text[i] == '.')
    {
        ++i;
        mantissaDigits += skipDigits();
    }

    if (mantissaDigits == 0)
        return 0;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        auto j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;

        if (j < text.size() && isDigit (text[j]))
        {
            i = j;
            skipDigits();
        }
    }

    return i;
}

// What the text after the number multiplies it by, and whether the
// parameter knows that text. A host keeps reading past words it does not
// know (the number stays as it is, and any "k..." means thousands); the
// command-line tool refuses them.
struct SuffixMeaning
{
    double scale = 1.0;
    bool known = false;
};

SuffixMeaning meaningOfSuffix (ValueUnit unit, const juce::String& suffix)
{
    const auto s = suffix.removeCharacters (" \t").toLowerCase();
    const auto unitText = juce::String (unitSuffix (unit)).trim().toLowerCase();

    if (s.startsWithChar ('k'))
        return { 1000.0, s.substring (1) == unitText || s == "k" };

    if (unit == ValueUnit::seconds && s == "ms")
        return { 0.001, true };

    if (unit == ValueUnit::milliseconds && (s == "s" || s == "sec"))
        return { 1000.0, true };

    return { 1.0, s.isEmpty() || s == unitText || (unit == ValueUnit::seconds && s == "sec") };
}
} // namespace

juce::String formatParameterValue (const ParameterSpec& spec, float value)
{
    if (spec.unit == ValueUnit::hertz && roundTo (value, spec.decimals) >= 1000.0)
        return fixedPoint (value / 1000.0, 1) + " kHz";

    return fixedPoint (value, spec.decimals) + unitSuffix (spec.unit);
}

ParameterTextReading readParameterText (const ParameterSpec& spec, const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    const auto length = leadingNumberLength (trimmed);

    if (length == 0)
        return {};

    const auto number = juce::String (trimmed.substr (0, length)).getDoubleValue();
    const auto suffix = meaningOfSuffix (spec.unit, juce::String (trimmed.substr (length)));
    return { true, suffix.known, number * suffix.scale };
}

float parseParameterText (const ParameterSpec& spec, const juce::String& text)
{
    const auto reading = readParameterText (spec, text);
    return reading.hasNumber ? (float) reading.value : 0.0f;
}
} // namespace mgl
