#pragma once

// RGBA8 rasters to and from PNG files (libpng). Used by the host, the resource tool and tests;
// kept apart from the toolbox, which the modules link and which needs the standard library only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width x height x 4, rows from the top, no padding
};

// Rows lie rowBytes apart. Writes path + ".tmp" and renames it over path, so a failed write
// leaves an existing file alone. False on any failure.
bool WriteRgbaPng(const std::string& path, int width, int height, const std::uint8_t* pixels, int rowBytes);

// Any PNG, converted to 8-bit RGBA; nothing when the file is missing or not a PNG, when a side
// exceeds 32767 pixels or the whole exceeds 2^26 pixels.
std::optional<RgbaImage> ReadRgbaPng(const std::string& path);
