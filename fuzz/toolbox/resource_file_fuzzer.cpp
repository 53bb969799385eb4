// Feeds arbitrary bytes to the resource-file reader as a module's resource file, then fetches
// every resource its index names and draws each as a picture into a small raster, through frames
// that scale it up, down, mirrored and partly off the raster.
//
// Input: the first byte chooses the form. With its low bit set the rest is the whole file; with
// it clear the rest follows a valid file header, so that most inputs reach the index and the
// pictures.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/toolbox/toolbox.h"

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kIndexEntrySize = 16;
constexpr std::size_t kMaximumEntriesTried = 64;

std::uint32_t ReadU32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::int16_t ReadI16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>((p[0] << 8) | p[1]);
}

std::vector<std::uint8_t> FileBytes(const std::uint8_t* data, std::size_t size)
{
    if ((data[0] & 1) != 0)
        return std::vector<std::uint8_t>(data + 1, data + size);
    std::vector<std::uint8_t> bytes = {'O', 'R', 'M', 'A', '-', 'R', 'S', 'R', 0, 0, 0, 1};
    bytes.insert(bytes.end(), data + 1, data + size);
    return bytes;
}

// Frames from the picture's size and a number of the input: inside, larger than the raster,
// one pixel, inverted, at the 16-bit limits.
std::vector<TbRectangle> Frames(int width, int height, std::int16_t seed)
{
    const auto w = static_cast<std::int16_t>(width);
    const auto h = static_cast<std::int16_t>(height);
    return {
        TbRectangle{0, 0, h, w},
        TbRectangle{-5, -7, 40, 33},
        TbRectangle{3, 3, 4, 4},
        TbRectangle{10, 10, 2, 2},
        TbRectangle{-32768, -32768, 32767, 32767},
        TbRectangle{seed, static_cast<std::int16_t>(seed / 3), static_cast<std::int16_t>(seed / 2 + 17), 9},
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::vector<std::uint8_t> bytes = FileBytes(data, size);
    const int file = TbOpenResourceBytes(bytes);
    if (file <= 0)
        return 0;

    TbPort port(24, 20);
    TbSetCurrentPort(&port);
    // The index was accepted, so every entry lies within the file.
    const std::size_t count = ReadU32(bytes.data() + 12);
    for (std::size_t i = 0; i < count && i < kMaximumEntriesTried; ++i) {
        const std::uint8_t* entry = bytes.data() + kHeaderSize + i * kIndexEntrySize;
        TbResource* resource = TbFetchResource(ReadU32(entry), ReadI16(entry + 4));
        const auto contents = TbResourceBytes(resource);
        volatile std::uint8_t sink = contents.empty() ? 0 : contents.back();
        (void)sink;
        int width = 0;
        int height = 0;
        if (TbPictureSize(resource, &width, &height)) {
            for (const TbRectangle& frame : Frames(width, height, ReadI16(entry + 4)))
                TbDrawPictureScaled(resource, &frame);
        }
        TbDiscardResource(resource);
    }
    const TbRectangle frame{0, 0, 20, 24};
    TbDrawPicturePlaceholder(ReadI16(bytes.data() + 12), &frame);
    TbDiscardResource(TbFetchResource(kTbPictureType, 0x7fff));
    TbCloseResourceFile(file);
    TbSetCurrentPort(nullptr);
    return 0;
}
