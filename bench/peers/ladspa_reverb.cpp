/*
 * Loads a LADSPA plug-in from a shared library and wraps one instance of it as a HostedReverb.
 * loadLadspaReverb resolves the file, opens it, calls the library's descriptor function until a
 * label matches, instantiates it and hands the library, descriptor and handle to LadspaReverb,
 * which owns all three and releases them in its destructor. wire must succeed before connect and
 * run: it points every control port at an entry of controls_, fills the inputs from range-hint
 * defaults and then from the given settings, checks the audio port counts and activates. After
 * that, connect repoints only the audio ports for each block.
 */
#include "ladspa_reverb.h"

#include <ladspa.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace peerbench {
namespace {

// A name containing a slash is used as given. Otherwise each folder of LADSPA_PATH (or the two
// default folders when it is unset or empty) is tried in order, and the first existing file wins.
// If none exists, the bare name goes to dlopen, which searches on its own and reports the failure.
std::string findLibrary(const std::string& file)
{
    if (file.find('/') != std::string::npos)
        return file;
    const char* env = std::getenv("LADSPA_PATH");
    std::istringstream path(env != nullptr && *env != '\0' ? env : "/usr/lib/ladspa:/usr/local/lib/ladspa");
    std::string folder;
    while (std::getline(path, folder, ':')) {
        const std::string candidate = folder + "/" + file;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0)
            return candidate;
    }
    return file;
}

// The default a LADSPA host derives from a port's range hint: the low,
// middle and high defaults sit a quarter, half and three quarters of the
// way, on a logarithmic scale where the hint asks for one.
float defaultValue(const LADSPA_PortRangeHint& hint, double sampleRate)
{
    const auto h = hint.HintDescriptor;
    float lo = hint.LowerBound;
    float hi = hint.UpperBound;
    // Bounds flagged as sample-rate relative are fractions of the rate; an upper bound of 0.5 at
    // 48000 becomes 24000 before any default is placed.
    if (LADSPA_IS_HINT_SAMPLE_RATE(h)) {
        lo *= static_cast<float>(sampleRate);
        hi *= static_cast<float>(sampleRate);
    }
    auto between = [&](float towardHigh) {
        // The logarithmic form needs both bounds positive. For a low default between 20 and 20000
        // it gives exp(0.75 ln 20 + 0.25 ln 20000) ≈ 112.5, where the linear form would give 5015.
        if (LADSPA_IS_HINT_LOGARITHMIC(h) && lo > 0.0f && hi > 0.0f)
            return std::exp(std::log(lo) * (1.0f - towardHigh) + std::log(hi) * towardHigh);
        return lo * (1.0f - towardHigh) + hi * towardHigh;
    };

    float value = 0.0f;
    switch (h & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: value = lo; break;
    case LADSPA_HINT_DEFAULT_LOW: value = between(0.25f); break;
    case LADSPA_HINT_DEFAULT_MIDDLE: value = between(0.5f); break;
    case LADSPA_HINT_DEFAULT_HIGH: value = between(0.75f); break;
    case LADSPA_HINT_DEFAULT_MAXIMUM: value = hi; break;
    case LADSPA_HINT_DEFAULT_0: value = 0.0f; break;
    case LADSPA_HINT_DEFAULT_1: value = 1.0f; break;
    case LADSPA_HINT_DEFAULT_100: value = 100.0f; break;
    case LADSPA_HINT_DEFAULT_440: value = 440.0f; break;
    // With no default hint, the lower bound is used, else the upper bound, else zero.
    default: value = LADSPA_IS_HINT_BOUNDED_BELOW(h) ? lo : (LADSPA_IS_HINT_BOUNDED_ABOVE(h) ? hi : 0.0f); break;
    }
    // Integer ports round the derived value; a middle default between 1 and 4 is 2.5, which
    // std::round takes to 3.
    return LADSPA_IS_HINT_INTEGER(h) ? std::round(value) : value;
}

class LadspaReverb final : public HostedReverb
{
public:
    LadspaReverb(void* library, const LADSPA_Descriptor* descriptor, LADSPA_Handle handle)
        : library_(library), descriptor_(descriptor), handle_(handle)
    {}

    ~LadspaReverb() override
    {
        // deactivate is paired only with an activate that wire actually made. cleanup precedes
        // dlclose because the descriptor's functions live in the library.
        if (active_ && descriptor_->deactivate != nullptr)
            descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
        dlclose(library_);
    }

    bool wire(double sampleRate, const Settings& settings, std::string& error)
    {
        // Sized once to the whole port count and never resized, so the addresses given to
        // connect_port stay valid for the instance's life.
        controls_.assign(descriptor_->PortCount, 0.0f);
        for (unsigned long port = 0; port < descriptor_->PortCount; ++port) {
            const auto kind = descriptor_->PortDescriptors[port];
            if (LADSPA_IS_PORT_AUDIO(kind)) {
                (LADSPA_IS_PORT_INPUT(kind) ? audioIns_ : audioOuts_).push_back(port);
                continue;
            }
            if (LADSPA_IS_PORT_INPUT(kind))
                controls_[port] = defaultValue(descriptor_->PortRangeHints[port], sampleRate);
            // Control outputs are connected too, to entries nobody reads; input entries start at
            // their hint default.
            descriptor_->connect_port(handle_, port, &controls_[port]);
        }
        // Settings are applied after the defaults, so they override them. A name matching several
        // control inputs sets all of them, and any unmatched name fails the whole wire.
        for (const auto& [name, value] : settings) {
            bool found = false;
            for (unsigned long port = 0; port < descriptor_->PortCount; ++port) {
                const auto kind = descriptor_->PortDescriptors[port];
                if (LADSPA_IS_PORT_CONTROL(kind) && LADSPA_IS_PORT_INPUT(kind) && name == descriptor_->PortNames[port]) {
                    controls_[port] = value;
                    found = true;
                }
            }
            if (!found) {
                error = "no control input named '" + name + "'";
                return false;
            }
        }
        // One or two audio inputs and exactly two outputs are accepted.
        if (audioIns_.empty() || audioIns_.size() > 2 || audioOuts_.size() != 2) {
            error = "not a stereo (or mono-to-stereo) effect";
            return false;
        }
        if (descriptor_->activate != nullptr)
            descriptor_->activate(handle_);
        active_ = true;
        return true;
    }

    void connect(const float* inL, const float* inR, float* outL, float* outR) override
    {
        // LADSPA's ports are not const; the plug-ins only read their inputs.
        descriptor_->connect_port(handle_, audioIns_[0], const_cast<float*>(inL));
        // A mono-input plug-in ignores inR.
        if (audioIns_.size() > 1)
            descriptor_->connect_port(handle_, audioIns_[1], const_cast<float*>(inR));
        descriptor_->connect_port(handle_, audioOuts_[0], outL);
        descriptor_->connect_port(handle_, audioOuts_[1], outR);
    }

    void run(std::uint32_t frames) override { descriptor_->run(handle_, frames); }

private:
    void* library_;
    const LADSPA_Descriptor* descriptor_;
    LADSPA_Handle handle_;
    std::vector<LADSPA_Data> controls_;  // one per port; audio ports' entries unused
    std::vector<unsigned long> audioIns_;
    std::vector<unsigned long> audioOuts_;
    bool active_ = false;
};

}  // namespace

std::unique_ptr<HostedReverb> loadLadspaReverb(const std::string& file, const std::string& label, double sampleRate,
                                               const Settings& settings, std::string& error)
{
    const std::string path = findLibrary(file);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = dlerror();
        return nullptr;
    }
    // Indices rise until the function returns null. If the symbol is missing, entry is null, the
    // loop never runs, and descriptor stays null.
    auto entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
    const LADSPA_Descriptor* descriptor = nullptr;
    for (unsigned long i = 0; entry != nullptr && (descriptor = entry(i)) != nullptr; ++i)
        if (label == descriptor->Label)
            break;
    if (descriptor == nullptr) {
        error = path + " has no plug-in labelled '" + label + "'";
        dlclose(library);
        return nullptr;
    }
    // The rate is truncated to an unsigned integer, the type instantiate takes.
    LADSPA_Handle handle = descriptor->instantiate(descriptor, static_cast<unsigned long>(sampleRate));
    if (handle == nullptr) {
        error = "instantiate failed";
        dlclose(library);
        return nullptr;
    }
    auto reverb = std::make_unique<LadspaReverb>(library, descriptor, handle);
    // On failure the unique_ptr's destructor runs cleanup and dlclose; wire has already set
    // `error`.
    if (!reverb->wire(sampleRate, settings, error))
        return nullptr;
    return reverb;
}

}  // namespace peerbench
