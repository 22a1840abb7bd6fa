#include "DecayTruncation.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace morrowglass
{
namespace
{
// The choices of Lundeby, Vigran, Bietz and Vorländer (1995), at the values
// most implementations take from their ranges.
constexpr double firstIntervalSeconds = 0.01;  // the first envelope: 10 ms intervals (10 to 50)
constexpr double intervalsPer10Db = 5.0;       // then 3 to 10 intervals per 10 dB of decay
constexpr double noiseRegionFraction = 0.1;    // the noise is measured over at least the last tenth
constexpr double firstFitAboveNoiseDb = 10.0;  // the first fit runs from the peak to 10 dB above the noise
constexpr double noiseAfterCrossingDb = 10.0;  // noise is measured from where the decay would be 10 dB under it
constexpr double lateFitAboveNoiseDb = 5.0;    // the late fit ends 5 to 10 dB above the noise
constexpr double lateFitRangeDb = 20.0;        // and covers 10 to 20 dB
constexpr int maxIterations = 5;
constexpr double silenceDb = -300.0;

double toDb (double energy)
{
    return energy > 0.0 ? 10.0 * std::log10 (energy) : silenceDb;
}

double meanEnergy (const std::vector<double>& energy, std::size_t from, std::size_t to)
{
    if (to <= from)
        return 0.0;

    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += energy[i];
    return sum / (double) (to - from);
}

// The mean energy of consecutive intervals, in dB, and each interval's centre
// in samples.
struct Envelope
{
    std::vector<double> centre, db;
};

Envelope envelopeOf (const std::vector<double>& energy, std::size_t intervalLength)
{
    Envelope envelope;
    for (std::size_t start = 0; start + intervalLength <= energy.size(); start += intervalLength)
    {
        envelope.centre.push_back ((double) start + 0.5 * (double) intervalLength);
        envelope.db.push_back (toDb (meanEnergy (energy, start, start + intervalLength)));
    }
    return envelope;
}

std::size_t loudestInterval (const Envelope& envelope)
{
    return (std::size_t) (std::max_element (envelope.db.begin(), envelope.db.end()) - envelope.db.begin());
}

// One past the last interval whose level is above `db`, or 0. Searched from
// the end: the late decay is what meets the noise, and a silent stretch
// before it (a pre-delay, a gap between the early reflections and the late
// tail) must not pass for the place where it does.
std::size_t endOfLastAbove (const Envelope& envelope, double db)
{
    auto end = envelope.db.size();
    while (end > 0 && envelope.db[end - 1] <= db)
        --end;
    return end;
}
// A decay in dB: level = offset + slope * samples.
struct Line
{
    double offset, slope;
    double timeOfLevel (double db) const { return (db - offset) / slope; }
    double levelAt (double samples) const { return offset + slope * samples; }
};

// The least-squares line through the intervals [from, to) whose level lies
// above `floorDb`: intervals in a silent gap are no part of the decay.
std::optional<Line> fitLine (const Envelope& envelope, std::size_t from, std::size_t to, double floorDb)
{
    to = std::min (to, envelope.db.size());

    double n = 0, sumT = 0, sumY = 0, sumTT = 0, sumTY = 0;
    for (auto i = from; i < to; ++i)
    {
        const auto t = envelope.centre[i], y = envelope.db[i];
        if (y <= floorDb)
            continue;
        n += 1;
        sumT += t;
        sumY += y;
        sumTT += t * t;
        sumTY += t * y;
    }

    const auto denominator = n * sumTT - sumT * sumT;
    if (n < 2 || denominator <= 0.0)
        return std::nullopt;

    const auto slope = (n * sumTY - sumT * sumY) / denominator;
    return Line { (sumY - slope * sumT) / n, slope };
}

double clampToLength (double samples, std::size_t length)
{
    return std::clamp (samples, 0.0, (double) length);
}
} // namespace

DecayTruncation findDecayTruncation (const std::vector<double>& energy, double sampleRate)
{
    const auto length = energy.size();
    const DecayTruncation everything { length, 0.0, false };
    auto interval = (std::size_t) std::max (1.0, std::round (firstIntervalSeconds * sampleRate));
    const auto noiseRegion = std::max<std::size_t> (1, (std::size_t) ((double) length * noiseRegionFraction));

    if (length < 10 * interval)
        return everything;

    // A first line from the loudest interval down to the last one still well
    // above the noise of the last tenth, and where it meets that noise.
    auto envelope = envelopeOf (energy, interval);
    auto noiseDb = toDb (meanEnergy (energy, length - noiseRegion, length));
    const auto firstFloorDb = noiseDb + firstFitAboveNoiseDb;
    const auto peak = loudestInterval (envelope);
    auto line = fitLine (envelope, peak, endOfLastAbove (envelope, firstFloorDb), firstFloorDb);

    if (! line || line->slope >= 0.0)
        return everything;

    auto crossing = clampToLength (line->timeOfLevel (noiseDb), length);
    auto noiseStart = length - noiseRegion;

    // Then, with intervals matched to the decay's speed, the noise measured
    // after the decay has gone under it and the late decay's own line, until
    // the crossing settles.
    for (int iteration = 0; iteration < maxIterations; ++iteration)
    {
        const auto samplesPer10Db = 10.0 / -line->slope;
        interval = (std::size_t) std::clamp (samplesPer10Db / intervalsPer10Db, 1.0, (double) noiseRegion);
        envelope = envelopeOf (energy, interval);

        const auto afterDecay = (std::size_t) clampToLength (crossing + noiseAfterCrossingDb / 10.0 * samplesPer10Db, length);
        noiseStart = std::min (afterDecay, length - noiseRegion);
        noiseDb = toDb (meanEnergy (energy, noiseStart, length));

        // The late decay's last 20 dB before it comes within 5 dB of the noise.
        const auto lateFloorDb = noiseDb + lateFitAboveNoiseDb;
        const auto lateStart = std::max (loudestInterval (envelope), endOfLastAbove (envelope, lateFloorDb + lateFitRangeDb));
        const auto lateEnd = endOfLastAbove (envelope, lateFloorDb);
        const auto late = fitLine (envelope, lateStart, lateEnd, noiseDb);

        if (! late || late->slope >= 0.0)
            break;

        line = late;
        const auto previous = crossing;
        crossing = clampToLength (line->timeOfLevel (noiseDb), length);

        if (std::abs (crossing - previous) < (double) interval)
            break;
    }

    // A floor it is when the noise was measured after the decay had gone
    // under it. When the file ends first (cut where the decay reached a
    // level), the last tenth is still decay: all of it counts, and the
    // crossing with it only served to find the late decay's line.
    const auto floorFound = (double) noiseStart >= crossing && noiseStart < length;
    const auto end = floorFound ? (std::size_t) crossing : length;
    if (end == 0)
        return everything;

    // The energy of the line's exponential beyond the end: its level there
    // (energy per sample) over its decay rate per sample.
    const auto decayPerSample = -line->slope * std::log (10.0) / 10.0;
    const auto tailEnergy = std::pow (10.0, line->levelAt ((double) end) / 10.0) / decayPerSample;
    return { end, tailEnergy, floorFound ? std::pow (10.0, noiseDb / 10.0) : 0.0, true };
}
} // namespace morrowglass
