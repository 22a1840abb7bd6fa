// LV2 plug-ins, through lilv, with the features a DAW offers an effect: URID
// mapping, bounded block lengths, and the block length bounds and the sample
// rate as options.
#pragma once

#include "hosted_reverb.h"

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <deque>

namespace peerbench {

class Lv2Host
{
public:
    // Every bundle on the LV2 path, plus the bundle folders named here (a
    // built bundle that is installed nowhere).
    Lv2Host(double sampleRate, int maxBlock, const std::vector<std::string>& extraBundles);
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    // Instantiates the plug-in, sets every control input to its default or to
    // the value `settings` names, and activates it. When `fromBundle` is not
    // empty the plug-in must come from that bundle folder, so that an
    // installed copy with the same URI is not measured instead. On failure
    // returns null and says why in `error`. The host must outlive it.
    std::unique_ptr<HostedReverb> load(const std::string& uri, const std::string& fromBundle, const Settings& settings,
                                       std::string& error);

    LV2_URID map(const char* uri);

private:
    static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri);

    double sampleRate_;
    float sampleRateOption_;
    std::int32_t minBlock_ = 1;
    std::int32_t maxBlock_;
    LilvWorld* world_;
    std::deque<std::string> uris_;  // URID n is uris_[n - 1]
    LV2_URID_Map urimap_ {};
    std::vector<LV2_Options_Option> options_;
    LV2_Feature mapFeature_ {};
    LV2_Feature optionsFeature_ {};
    LV2_Feature boundedFeature_ {};
    std::vector<const LV2_Feature*> features_;
};

}  // namespace peerbench
