#pragma once

// Resource files and pictures.
//
// File format (all numbers big-endian):
//   0   8 bytes  "ORMA-RSR"
//   8   u32      version, 1
//   12  u32      entry count N
//   16  N x 16   index: u32 type (four-character code), i16 ID, u16 zero, u32 data offset from the
//                start of the file, u32 data length
//   ...          data
// A 'PICT' resource is u32 width, u32 height (each 1..32767), then width x height RGBA8 pixels,
// rows from the top. Of two entries with one type and ID the first in the index wins.
//
// A file is outside input: it is read whole at open and every index entry, offset and picture is
// checked against its size; an open that fails leaves nothing open. Lookups search the current
// file only. Handles keep their file's bytes alive, so a handle stays valid after its file closes.
//
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/toolbox/geometry.h"

// The library's services (no ordinal). File numbers start at 1; -1 means failure.
int TbOpenResourceFile(const char* path);
int TbOpenResourceBytes(std::vector<std::uint8_t> bytes);
// Closing the current file makes the most recently opened remaining file current.
void TbCloseResourceFile(int file);
// An unknown number leaves the current file as it is.
void TbUseResourceFile(int file);
// 0 when no file is open.
int TbCurrentResourceFile();

struct TbResource;

// --- 290: the resource of that type and ID in the current file, or null. A 'PICT' whose data is
// not a well-formed picture counts as missing.
TbResource* TbFetchResource(std::uint32_t type, std::int16_t id);

// --- 259: draw a picture scaled into frame (nearest neighbour), clipped like all drawing; pixels
// with alpha 0 leave the raster as it is, partial alpha blends. A null or non-picture handle
// draws nothing.
void TbDrawPictureScaled(TbResource* picture, const TbRectangle* frame);

// --- 455: release a handle; null is harmless.
void TbDiscardResource(TbResource* resource);

// Not imported by the modules.
std::span<const std::uint8_t> TbResourceBytes(const TbResource* resource);
// Width and height of a picture; false for anything else.
bool TbPictureSize(const TbResource* picture, int* width, int* height);

// What every view draws where a picture is missing: frame filled with a grey derived from the
// picture number, and a darker one-pixel outline inside frame. Leaves the pen and colours alone.
void TbDrawPicturePlaceholder(int pictureId, const TbRectangle* frame);
TbColour TbPlaceholderFill(int pictureId);
TbColour TbPlaceholderOutline(int pictureId);

// Builds the bytes of a resource file.
class TbResourceFileBuilder {
public:
    void Add(std::uint32_t type, std::int16_t id, std::vector<std::uint8_t> data);
    // rgba holds width x height x 4 bytes, rows from the top.
    void AddPicture(std::int16_t id, int width, int height, const std::uint8_t* rgba);
    std::vector<std::uint8_t> Bytes() const;
    // Writes path + ".tmp" and renames it over path, so a failed write leaves the old file.
    bool WriteFile(const std::string& path) const;

private:
    struct Entry {
        std::uint32_t type;
        std::int16_t id;
        std::vector<std::uint8_t> data;
    };
    std::vector<Entry> entries_;
};
