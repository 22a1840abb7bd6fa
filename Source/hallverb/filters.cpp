/*
 * Coefficient designs for the filters and oscillator declared in filters.h, run from the models'
 * setters so that the inline steps need only multiplies and adds. Angles are formed in double and
 * rounded once; each design then fixes where its intermediate values round to float, so that the
 * same settings give the same coefficients to the bit.
 */
#include "hallverb/filters.h"

#include <cmath>

namespace hallverb {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt3 = 1.7320508075688772;
// ln 2 / 2, the factor in the cookbook allpass bandwidth term.
constexpr double kHalfLn2 = 0.34657359027997264;

// Angles are formed in double and rounded once to float; the trigonometry
// that follows is single precision.
float halfAngle(float f, float fs)
{
    return static_cast<float>(kPi * static_cast<double>(f) / static_cast<double>(fs));
}

float fullAngle(float f, float fs)
{
    return static_cast<float>(2.0 * kPi * static_cast<double>(f) / static_cast<double>(fs));
}

float toFloat(double v)
{
    return static_cast<float>(v);
}

}  // namespace

// ---------------------------------------------------------------- onepole_f

void onepole_f::setLPF(float f, float fs)
{
    // Bilinear prewarp: t = tan(pi f / fs), so the cutoff lands at f after warping.
    const float t = std::tan(halfAngle(f, fs));
    pole = (1.0f - t) / (1.0f + t);
    direct = t / (1.0f + t);
    // feed equals direct, which places the zero at Nyquist.
    feed = direct;
}

void onepole_f::setHPF(float f, float fs)
{
    const float t = std::tan(halfAngle(f, fs));
    pole = (1.0f - t) / (1.0f + t);
    direct = 1.0f / (1.0f + t);
    // feed = -direct places the zero at DC; direct and feed both come from one rounded 1 / (1 +
    // t).
    feed = -1.0f / (1.0f + t);
}

// ---------------------------------------------------------------- dcblock_f

void dcblock_f::setCutoff(float f, float fs)
{
    // The normalised frequency rounds in float before it is widened for the trigonometry.
    const float normalised = 2.0f * f / fs;
    const double w = kPi * static_cast<double>(normalised);
    const double s = std::sin(w);
    coef = toFloat((kSqrt3 - 2.0 * s) / (s + kSqrt3 * std::cos(w)));
}

// -------------------------------------------------------------- biquadsec_f

void biquadsec_f::mute()
{
    x1 = x2 = y1 = y2 = 0.0f;
}

void biquadsec_f::setAllpass(float f, float bw, float fs)
{
    const float w = fullAngle(f, fs);
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double wd = w;
    // alpha is rounded to float and then widened, so r and every coefficient below start from the
    // float value.
    const double alpha = toFloat(s * std::sinh(kHalfLn2 * static_cast<double>(bw) * wd / s));
    const double r = toFloat(1.0 / (1.0 + alpha));
    a1 = toFloat(-2.0 * c * r);
    a2 = toFloat((1.0 - alpha) * r);
    b0 = toFloat((1.0 - alpha) * r);
    b1 = toFloat(-2.0 * c * r);
    b2 = toFloat((1.0 + alpha) * r);
}

namespace {

// Shared quantities of the cookbook shelves (slope 1).
struct ShelfTerms {
    float A;     // sqrt of the linear gain
    float Ar;    // A x r, formed in float
    double a;    // A widened
    double c;    // cos w
    double bs;   // beta x sin w
};

ShelfTerms shelfTerms(float f0, float gainDb, float fs)
{
    ShelfTerms t{};
    // A = 10^(gainDb / 40); for example -6 dB gives 10^-0.15, about 0.708.
    t.A = std::pow(10.0f, gainDb * 0.025f);
    const float w = fullAngle(f0, fs);
    const float s = std::sin(w);
    t.c = std::cos(w);
    t.a = t.A;
    // With slope 1 this reduces to 2A, so bs = sqrt(2A) sin w; at A = 1 it is sqrt(2) sin w.
    const double radicand = (t.a * t.a + 1.0) - (t.a - 1.0) * (t.a - 1.0);
    t.bs = toFloat(std::sqrt(radicand)) * s;
    return t;
}

}  // namespace

void biquadsec_f::setLowShelf(float f0, float gainDb, float fs)
{
    const ShelfTerms t = shelfTerms(f0, gainDb, fs);
    const double A = t.a, c = t.c, bs = t.bs;
    const double a0 = (A + 1.0) + (A - 1.0) * c + bs;
    // The reciprocal of a0, rounded once, replaces a division in every coefficient.
    const float r = toFloat(1.0 / a0);
    // A x r is rounded to float before it scales the numerator terms, matching ShelfTerms::Ar.
    const double Ar = static_cast<float>(t.A * r);
    b0 = toFloat(Ar * ((A + 1.0) - (A - 1.0) * c + bs));
    b1 = toFloat(2.0 * Ar * ((A - 1.0) - (A + 1.0) * c));
    b2 = toFloat(Ar * ((A + 1.0) - (A - 1.0) * c - bs));
    a1 = toFloat(-2.0 * r * ((A - 1.0) + (A + 1.0) * c));
    a2 = toFloat(r * ((A + 1.0) + (A - 1.0) * c - bs));
}

void biquadsec_f::setHighShelf(float f0, float gainDb, float fs)
{
    const ShelfTerms t = shelfTerms(f0, gainDb, fs);
    const double A = t.a, c = t.c, bs = t.bs;
    const double a0 = (A + 1.0) - (A - 1.0) * c + bs;
    const float r = toFloat(1.0 / a0);
    const double Ar = static_cast<float>(t.A * r);
    b0 = toFloat(Ar * ((A + 1.0) + (A - 1.0) * c + bs));
    b1 = toFloat(-2.0 * Ar * ((A - 1.0) + (A + 1.0) * c));
    b2 = toFloat(Ar * ((A + 1.0) + (A - 1.0) * c - bs));
    a1 = toFloat(2.0 * r * ((A - 1.0) - (A + 1.0) * c));
    a2 = toFloat(r * ((A + 1.0) - (A - 1.0) * c - bs));
}

// ----------------------------------------------------------------- sinlfo_f

void sinlfo_f::setFrequency(float f, float fs)
{
    // step is kept in float; the angle 2 pi step is formed in double and rounded once.
    step = f / fs;
    const float w = static_cast<float>(2.0 * kPi * static_cast<double>(step));
    cosw = std::cos(w);
    sinw = std::sin(w);
}

void sinlfo_f::renormalise()
{
    // Dividing by the phasor's length brings its magnitude back to 1 after rounding has let it
    // drift.
    float magnitude = flushToZero(std::sqrt(re * re + im * im));
    if (!(magnitude > 0.0f))
        magnitude = 0.0f;
    re /= magnitude;
    im /= magnitude;
}

}  // namespace hallverb
