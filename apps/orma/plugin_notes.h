#pragma once

// What `orma info` tells about a plug-in beyond its controls, latency, rates and meters: how it
// behaves where a user would otherwise be surprised. By the name the module gives its plug-in.

#include <string>
#include <vector>

inline std::vector<std::string> PluginNotes(const std::string& pluginName)
{
    if (pluginName == "ORMA BIV Plug-In")
        return {"the dry voice trails the latency by whole pitch periods, towards half the Timing variation: "
                "2.4 to 5 ms at the default at 44.1 and 48 kHz, up to 20 ms at 40, 50 ms at 100; 0 until a first "
                "period is found, then stepping by a period while the voice goes on"};
    return {};
}
