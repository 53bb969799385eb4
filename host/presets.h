#pragma once

// Preset files: a preset is the plug-in's settings record, byte for byte, with this host's header
// fields naming the plug-in it was made for (settings_record.h).
//
// Threads: user-interface thread.

#include "host/instance.h"
#include "host/settings_record.h"

#include <string>
#include <vector>

// The identity this host writes into a record's header.
PluginIdentity IdentityOf(const Module& module);

// The instance's current settings as a preset.
std::vector<unsigned char> MakePreset(const Instance& instance);

// Reads and checks a preset for the instance's plug-in: a malformed file, or one made for another
// plug-in (by its header, or, without this host's header, because no entry names a control of this
// plug-in) gives a HostError naming the file.
std::vector<unsigned char> LoadPreset(const std::string& path, const Instance& instance);
