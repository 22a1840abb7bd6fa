// LADSPA plug-ins, loaded with dlopen from the LADSPA path.
#pragma once

#include "hosted_reverb.h"

namespace peerbench {

// Loads the plug-in with this label from the library file (a bare file name
// is looked up along LADSPA_PATH, else Debian's folders), sets every control
// input to its declared default or to the value `settings` names, and
// activates it. On failure returns null and says why in `error`.
std::unique_ptr<HostedReverb> loadLadspaReverb(const std::string& file, const std::string& label, double sampleRate,
                                               const Settings& settings, std::string& error);

}  // namespace peerbench
