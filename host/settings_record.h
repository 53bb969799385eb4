#pragma once

// The settings record as bytes: what a preset file holds, byte for byte.
//
//   offset 0   4 bytes  record size, least significant byte first
//   offset 4  52 bytes  the host's header; this host writes (most significant byte first)
//                         4..7  'elck'   8..11 manufacturer   12..15 product
//                         16..47 the plug-in's name, length-prefixed (at most 31 characters)
//                       and zeros; a record from another host may hold anything there
//   offset 56           payload: 01 01 01 01, then entries "d_"/"l_"/"f_"/"s_" + name + NUL,
//                       zeros up to a multiple of 4 from the payload start, then the value
//                       ('d' double 8 bytes, 'l' int32 4, 'f' float 4, 's' int16 in the first 2 of 4),
//                       all most significant byte first.
//
// The reader never reads past the bytes it is given and rejects anything it cannot account for,
// naming the offset.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct SettingsEntry {
    char type = 0;     // 'd', 'l', 'f' or 's'
    std::string name;  // without its two-character prefix: the control's four-character ID
    double real = 0;   // 'd' and 'f'
    std::int32_t integer = 0;  // 'l' and 's'
    std::size_t offset = 0;    // of the entry, from the record start
    std::size_t valueOffset = 0;  // of its value, from the record start
};

// Writes `value` as entry `entry`'s 'd' value, most significant byte first, into the record it
// was decoded from.
void WriteRealValue(std::span<unsigned char> record, const SettingsEntry& entry, double value);

// Removes entry `entry` from the record it was decoded from and sets the record's size field to
// match: a plug-in then keeps the value it has for that control. The entries after it keep their
// alignment, since every entry takes a multiple of 4 bytes.
void RemoveEntry(std::vector<unsigned char>& record, const SettingsEntry& entry);

struct PluginIdentity {
    std::uint32_t manufacturer = 0;
    std::uint32_t product = 0;
    std::string name;
};

struct SettingsRecord {
    std::optional<PluginIdentity> identity;  // when the header is this host's
    std::vector<SettingsEntry> entries;
};

// The whole record; a HostError (failure) saying what is malformed and where. `source` names the
// file in messages.
SettingsRecord DecodeSettingsRecord(std::span<const unsigned char> bytes, const std::string& source);

// Writes this host's header fields into a record (its size field is left alone).
void WriteHostHeader(std::span<unsigned char> record, const PluginIdentity& identity);

// Reads a preset file whole (it is small: larger than 1 MiB is refused as malformed).
std::vector<unsigned char> ReadPresetFile(const std::string& path);
