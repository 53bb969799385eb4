// orma-rsr: writes a resource file for a module's editor.
//
//   orma-rsr OUTPUT ENTRY...
//     PICT:ID=FILE.png    a picture from a PNG file
//     PICT:ID=WxH         a synthetic test picture of that size (a gradient in a tone of the ID,
//                         with a dark frame), for editors whose real pictures are not at hand
//     TYPE:ID=@FILE       the bytes of FILE under a four-character type
//
// The output is written beside itself and renamed into place, so a failure leaves an existing
// file untouched.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolbox/png/png_file.h"
#include "platform/toolbox/resources.h"

namespace {

// source is the whole text after the first '='.
struct EntrySpec {
    std::uint32_t type;
    std::int16_t id;
    std::string source;
};

// The whole text must be a decimal integer; from_chars accepts a leading minus but not a plus sign
// or spaces, and an empty text fails.
std::optional<int> ParseInt(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The first ':' must sit at index 4, making the type exactly four characters, and the first '='
// must come after it: "PICT:128=a.png" gives ID 128 and source "a.png", and the source may contain
// further ':' or '='.
std::optional<EntrySpec> ParseEntry(std::string_view text)
{
    const std::size_t colon = text.find(':');
    const std::size_t equals = text.find('=');
    if (colon != 4 || equals == std::string_view::npos || equals < colon)
        return std::nullopt;
    const std::optional<int> id = ParseInt(text.substr(colon + 1, equals - colon - 1));
    if (!id || *id < -32768 || *id > 32767)
        return std::nullopt;
    std::uint32_t type = 0;
    // The first character goes into the high byte, in the order ReadIndex reads the file's type
    // field.
    for (char c : text.substr(0, 4))
        type = (type << 8) | static_cast<unsigned char>(c);
    return EntrySpec{type, static_cast<std::int16_t>(*id), std::string(text.substr(equals + 1))};
}

// Splits at the first 'x': "64x48" gives 64 by 48, while a name such as "box.png" fails and is
// treated as a PNG path.
std::optional<std::pair<int, int>> ParseSize(std::string_view text)
{
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> width = ParseInt(text.substr(0, x));
    const std::optional<int> height = ParseInt(text.substr(x + 1));
    if (!width || !height || *width < 1 || *width > 32767 || *height < 1 || *height > 32767)
        return std::nullopt;
    return std::pair{*width, *height};
}

RgbaImage SyntheticPicture(int id, int width, int height)
{
    const TbColour tone = TbPlaceholderFill(id);
    // base is the high byte of the placeholder grey, 0x60 to 0xcf.
    const unsigned base = tone.red >> 8;
    RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixels.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // Interior shade falls from near base + 0x20 below the top row toward 0x20 at the
            // bottom, at most 0xcf + 0x20 = 0xef, so every channel fits a byte.
            const unsigned shade = frame ? 0x20 : base * unsigned(height - y) / unsigned(height) + 0x20;
            p[0] = static_cast<std::uint8_t>(shade);
            p[1] = static_cast<std::uint8_t>(shade / 2 + 0x40);
            p[2] = static_cast<std::uint8_t>(0xff - shade / 2);
            p[3] = 0xff;
        }
    return image;
}

// An '@' source is taken as raw bytes for any type, 'PICT' included, without a shape check; any
// other source is allowed only for 'PICT', and a WxH size is tried before a PNG path.
bool AddEntry(TbResourceFileBuilder& builder, const EntrySpec& entry)
{
    if (!entry.source.empty() && entry.source[0] == '@') {
        std::ifstream in(entry.source.substr(1), std::ios::binary);
        if (!in)
            return false;
        builder.Add(entry.type, entry.id, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
        return true;
    }
    if (entry.type != kTbPictureType)
        return false;
    std::optional<RgbaImage> image;
    if (const auto size = ParseSize(entry.source))
        image = SyntheticPicture(entry.id, size->first, size->second);
    else
        image = ReadRgbaPng(entry.source);
    if (!image)
        return false;
    builder.AddPicture(entry.id, image->width, image->height, image->pixels.data());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: orma-rsr OUTPUT PICT:ID=FILE.png|PICT:ID=WxH|TYPE:ID=@FILE ...\n");
        return 2;
    }
    TbResourceFileBuilder builder;
    // Entries are added in argument order, and the first failure exits before anything is written.
    for (int i = 2; i < argc; ++i) {
        const std::optional<EntrySpec> entry = ParseEntry(argv[i]);
        if (!entry || !AddEntry(builder, *entry)) {
            std::fprintf(stderr, "orma-rsr: cannot add %s\n", argv[i]);
            return 1;
        }
    }
    if (!builder.WriteFile(argv[1])) {
        std::fprintf(stderr, "orma-rsr: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
