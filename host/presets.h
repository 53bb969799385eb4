#pragma once

// Preset files: a preset is the plug-in's settings record, byte for byte, with this host's header
// fields naming the plug-in it was made for (settings_record.h).
//
// Threads: user-interface thread.

#include "host/instance.h"
#include "host/settings_record.h"

#include <span>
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

// What a preset holds that the plug-in cannot take as it stands, one message each: an entry that
// names no control of the plug-in or one it does not store, an entry of the wrong kind for its
// control, a value that is no finite number (left out) or lies outside its control's range
// (restored as the nearest end; see RestorePreset), a list item past the list's ends. The plug-in
// loads the rest and does what it can with these; `restored` is the instance after restoring the
// preset, and each message about a control ends with its text now.
std::vector<std::string> PresetWarnings(std::span<const unsigned char> bytes, const std::string& path,
                                        const Instance& restored);

// Restores a preset (as LoadPreset returned it) on `instance`, a continuous control's value outside
// its range as the nearest end of the range (a plug-in left to itself may take such a value as the
// far end) and without a continuous control's value that is not finite (NaN, +inf, -inf: the
// control keeps the value it had), and answers the PresetWarnings.
std::vector<std::string> RestorePreset(Instance& instance, std::span<const unsigned char> bytes,
                                       const std::string& path);
