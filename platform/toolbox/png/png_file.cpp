/*
 * Converts between RGBA8 rasters and PNG files through libpng's simplified png_image interface.
 * Reading checks the header's size limits before any pixel buffer is allocated.
 */
#include "platform/toolbox/png/png_file.h"

#include <cstdio>

#include <png.h>

namespace {

constexpr png_uint_32 kMaximumSide = 32767;
// A small file may inflate to a huge raster; 64 Mpixel (256 MiB) is far beyond any editor.
constexpr std::uint64_t kMaximumPixels = std::uint64_t(1) << 26;

}  // namespace

bool WriteRgbaPng(const std::string& path, int width, int height, const std::uint8_t* pixels, int rowBytes)
{
    // Null pixels, an empty side, or rows shorter than width x 4 bytes are refused before any file
    // is touched.
    if (width < 1 || height < 1 || pixels == nullptr || rowBytes < width * 4)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    const std::string temporary = path + ".tmp";
    // The stride counts components, which for 8-bit channels are bytes.
    const bool written = png_image_write_to_file(&image, temporary.c_str(), 0, pixels, rowBytes, nullptr) != 0;
    png_image_free(&image);
    // If the write or the rename fails, the temporary file is deleted. The destination changes
    // only through the rename.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<RgbaImage> ReadRgbaPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return std::nullopt;
    // The sizes come from the header alone. For example, 8192 x 8192 is exactly 2^26 and passes,
    // while 8193 x 8192 is refused.
    if (image.width > kMaximumSide || image.height > kMaximumSide
        || std::uint64_t(image.width) * image.height > kMaximumPixels) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Asking for RGBA before finishing makes libpng convert any colour type and bit depth, so
    // PNG_IMAGE_SIZE is width x height x 4 bytes.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A stride of 0 means rows packed at width times four components, and a null background keeps
    // the alpha as read.
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}
