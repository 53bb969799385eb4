#pragma once

// The settings chunk 'elck' "Complete Controls State" as bytes, and its in-memory form.
//
// Record: bytes 0..3 the record size (payload length + 56), least significant byte first;
// bytes 4..55 the host's header, neither written nor read here; then the payload, whose
// multi-byte values are most significant byte first:
//     01 01 01 01, then entries back to back until the end of the payload.
// Entry: type letter and underscore ("d_", "l_", "f_", "s_"), the name, a NUL; padding to the
// next multiple of 4 counted from the payload start; the value: 'd' a double (8 bytes), 'l' a
// 32-bit integer, 'f' the 32 bits of a float, 's' a 16-bit integer in the first 2 of 4 bytes.
// Padding and the unused half of an 's' slot are written as zeros (readers skip them).
//
// Reading is reading outside input: Parse never reads past the buffer it is given nor past the
// payload its size field declares, whichever ends first. A name without a NUL before the end
// of the payload, or a value that would run past it, ends the walk there (that entry is
// dropped); so does a type letter other than d, l, f and s, whose value size is unknown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ChunkDataParser {
public:
    // The type codes of the three parallel lists.
    enum Type : std::int32_t { kFloat = 1, kLong = 2, kDouble = 3, kShort = 4 };

    static constexpr std::size_t kHeaderSize = 56;
    static constexpr std::size_t kMarkerSize = 4;
    // A name is read up to its NUL, at most this many characters.
    static constexpr std::size_t kMaxNameText = 255;

    struct Entry {
        std::string name; // without the two-character prefix
        Type type;
        // 'd': the double; 'l', 's': the integer; 'f': the float, widened.
        double real;
        std::int32_t integer;
    };

    // Empties the lists and forgets the last name found.
    void Clear();
    void AddDouble(std::string_view name, double value);
    void AddLong(std::string_view name, std::int32_t value);

    const std::vector<Entry>& GetEntries() const { return entries; }

    // payload length + 56.
    std::size_t GetRecordSize() const;
    // Writes the size field and the payload of the entries in order; header bytes 4..55 keep
    // what the buffer held. Returns false, writing nothing, when capacity < GetRecordSize().
    // Only 'd' and 'l' entries are ever added, so only they are written.
    bool Write(unsigned char* record, std::size_t capacity) const;

    // Clears, then reads a record of size bytes. Returns true when the marker was found (the
    // entries may still be none).
    bool Parse(const unsigned char* record, std::size_t size);

    // The entry with this name, searched from just after the last one found, wrapping around
    // to it; the hit becomes the new position. Null when no entry has the name.
    const Entry* Find(std::string_view name);

private:
    std::vector<Entry> entries;
    std::ptrdiff_t lastFound = -1;
};
