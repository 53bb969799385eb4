/*
 * Builds resource files with TbResourceFileBuilder, on disk or as bytes, then checks picture
 * drawing, placeholders for missing pictures, lookups across open files and the refusal of
 * malformed files and pictures. A file starts with a 16-byte header (magic at 0, version at 8,
 * count at 12), then 16-byte index entries (offset at 8, length at 12), then the data. All fields
 * are 32-bit big-endian, as PutU32 writes them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "tests/toolbox/raster_fixture.h"

namespace {

constexpr std::uint32_t kData = TbFourCharCode("data");

// A 2 x 2 picture: red, green / blue, and a fully transparent pixel.
std::vector<std::uint8_t> FourColours()
{
    // RGBA bytes row by row; the fourth pixel has alpha 0, so drawing leaves its area untouched.
    return {0xff, 0, 0, 0xff, 0, 0xff, 0, 0xff, 0, 0, 0xff, 0xff, 0x12, 0x34, 0x56, 0};
}

std::filesystem::path TemporaryPath(const char* name)
{
    return std::filesystem::temp_directory_path() / ("orma-tb-" + std::to_string(::getpid()) + "-" + name);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

TEST_F(RasterTest, PictureFromAResourceFileIsScaledIntoItsRectangle)
{
    TbResourceFileBuilder builder;
    builder.AddPicture(2000, 2, 2, FourColours().data());
    const std::filesystem::path path = TemporaryPath("scaled.rsr");
    ASSERT_TRUE(builder.WriteFile(path.string()));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    const int file = TbOpenResourceFile(path.c_str());
    // The fetch below still works after the file is removed.
    std::filesystem::remove(path);
    ASSERT_GT(file, 0);

    TbResource* picture = TbFetchResource(kTbPictureType, 2000);
    ASSERT_NE(picture, nullptr);
    int width = 0, height = 0;
    ASSERT_TRUE(TbPictureSize(picture, &width, &height));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);

    const TbRectangle frame{10, 4, 14, 10};  // 6 wide, 4 high: each source pixel 3 x 2
    TbDrawPictureScaled(picture, &frame);
    TbDiscardResource(picture);
    const TbPixel red{0xff, 0, 0, 0xff}, green{0, 0xff, 0, 0xff}, blue{0, 0, 0xff, 0xff};
    for (int y = 10; y < 14; ++y)
        for (int x = 4; x < 10; ++x) {
            const bool right = x >= 7, lower = y >= 12;
            const TbPixel expected = !lower ? (right ? green : red) : (right ? kWhite : blue);
            EXPECT_EQ(port.PixelAt(x, y), expected) << x << "," << y;
        }
    // The transparent quarter stays white, so 24 - 6 = 18 pixels are inked.
    EXPECT_EQ(Inked().size(), std::size_t(18));
}

TEST_F(RasterTest, PictureIsClippedAndFollowsTheOrigin)
{
    TbResourceFileBuilder builder;
    builder.AddPicture(7, 2, 2, FourColours().data());
    ASSERT_GT(TbOpenResourceBytes(builder.Bytes()), 0);
    TbResource* picture = TbFetchResource(kTbPictureType, 7);
    // Origin -20, -20 puts local 0, 0 at raster 20, 20; the 1 x 1 clip keeps only that pixel, the
    // red top-left of the 4 x 4 frame.
    TbSetLocalOrigin(-20, -20);
    const TbRectangle clip{0, 0, 1, 1};
    TbClipTo(&clip);
    const TbRectangle frame{0, 0, 4, 4};
    TbDrawPictureScaled(picture, &frame);
    TbDiscardResource(picture);
    EXPECT_EQ(Inked(), (std::set<std::pair<int, int>>{{20, 20}}));
}

TEST_F(RasterTest, MissingPictureGetsANeutralPlaceholderToneOfItsNumber)
{
    // An absent picture fetches as null, and discarding null is accepted.
    EXPECT_EQ(TbFetchResource(kTbPictureType, 10013), nullptr);
    TbDiscardResource(nullptr);

    const TbRectangle frame{2, 3, 8, 12};
    TbDrawPicturePlaceholder(10013, &frame);
    const TbColour fill = TbPlaceholderFill(10013);
    const TbColour outline = TbPlaceholderOutline(10013);
    EXPECT_EQ(fill.red, fill.green);
    EXPECT_EQ(fill.green, fill.blue);
    EXPECT_NE(fill, outline);
    // The fill is a grey, differs from the outline and changes with the number.
    EXPECT_NE(fill, TbPlaceholderFill(10012));

    const TbPixel inside{static_cast<std::uint8_t>(fill.red >> 8), static_cast<std::uint8_t>(fill.red >> 8),
        static_cast<std::uint8_t>(fill.red >> 8), 0xff};
    const TbPixel edge{static_cast<std::uint8_t>(outline.red >> 8), static_cast<std::uint8_t>(outline.red >> 8),
        static_cast<std::uint8_t>(outline.red >> 8), 0xff};
    // The frame is top 2, left 3, bottom 8, right 12: 3, 2 and 11, 7 are opposite outline corners,
    // 4, 3 and 10, 6 opposite inside corners, each channel the colour's high byte; all 9 x 6
    // pixels are inked.
    EXPECT_EQ(port.PixelAt(3, 2), edge);
    EXPECT_EQ(port.PixelAt(11, 7), edge);
    EXPECT_EQ(port.PixelAt(4, 3), inside);
    EXPECT_EQ(port.PixelAt(10, 6), inside);
    EXPECT_EQ(Inked().size(), std::size_t(9 * 6));

    TbColour pen;
    TbGetForeground(&pen);
    // Drawing the placeholder leaves the foreground at its reset black.
    EXPECT_EQ(pen, (TbColour{0, 0, 0}));
}

TEST(TbResources, LookupsUseTheCurrentFileAndTheFirstOfTwinEntries)
{
    TbResetAll();
    TbResourceFileBuilder first;
    first.Add(kData, 1, {1});
    first.Add(kData, 1, {2});
    TbResourceFileBuilder second;
    second.Add(kData, 2, {3});
    const int a = TbOpenResourceBytes(first.Bytes());
    const int b = TbOpenResourceBytes(second.Bytes());
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    // The latest file opened becomes current, and lookups search only it, so id 1 of the first
    // file is not found.
    EXPECT_EQ(TbCurrentResourceFile(), b);
    EXPECT_EQ(TbFetchResource(kData, 1), nullptr);

    TbUseResourceFile(a);
    TbResource* r = TbFetchResource(kData, 1);
    ASSERT_NE(r, nullptr);
    // Of the two entries with this type and id 1, the first, holding 1, is returned.
    EXPECT_EQ(TbResourceBytes(r)[0], 1);
    int width = 0, height = 0;
    EXPECT_FALSE(TbPictureSize(r, &width, &height));

    // The handle keeps its bytes after its file closes.
    TbCloseResourceFile(a);
    EXPECT_EQ(TbResourceBytes(r).size(), 1u);
    EXPECT_EQ(TbResourceBytes(r)[0], 1);
    TbDiscardResource(r);
    EXPECT_EQ(TbCurrentResourceFile(), b);
    TbUseResourceFile(99);
    // An unknown file number leaves the current file as it was.
    EXPECT_EQ(TbCurrentResourceFile(), b);
    TbCloseResourceFile(b);
    EXPECT_EQ(TbCurrentResourceFile(), 0);
    EXPECT_EQ(TbFetchResource(kData, 2), nullptr);
    EXPECT_EQ(TbOpenResourceFile("/nonexistent/orma/module.dpm.rsr"), -1);
    EXPECT_EQ(TbOpenResourceFile(nullptr), -1);
}

TEST(TbResources, MalformedFilesAreRefusedWithoutReadingPastTheirEnd)
{
    TbResetAll();
    TbResourceFileBuilder builder;
    builder.Add(kData, 5, {9, 9, 9, 9});
    const std::vector<std::uint8_t> good = builder.Bytes();
    // 16 header bytes, one 16-byte index entry, and 4 data bytes at offset 32.
    ASSERT_EQ(good.size(), 16u + 16u + 4u);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header cut short", {good.begin(), good.begin() + 15}});
    cases.push_back({"index cut short", {good.begin(), good.begin() + 31}});
    auto changed = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = good;
        PutU32(bytes, at, value);
        return bytes;
    };
    cases.push_back({"wrong magic", changed(0, 0x4f524d42)});
    cases.push_back({"wrong version", changed(8, 2)});
    cases.push_back({"huge count", changed(12, 0xffffffff)});
    cases.push_back({"offset past the end", changed(16 + 8, 37)});
    cases.push_back({"length past the end", changed(16 + 12, 5)});
    // 32 + 5 = 37 is one past the 36 bytes, and 32 + 0xfffffffd wraps in 32 bits to 29, inside the
    // file, so only a check that allows for wrapping refuses it.
    cases.push_back({"offset and length wrapping", changed(16 + 12, 0xfffffffd)});
    for (const Case& c : cases)
        EXPECT_EQ(TbOpenResourceBytes(c.bytes), -1) << c.what;
    // Refused files leave no file current.
    EXPECT_EQ(TbCurrentResourceFile(), 0);

    // An entry that ends exactly at the end of the file is fine.
    ASSERT_GT(TbOpenResourceBytes(good), 0);
    TbResource* r = TbFetchResource(kData, 5);
    EXPECT_EQ(TbResourceBytes(r).size(), 4u);
    TbDiscardResource(r);
}

TEST(TbResources, MalformedPicturesCountAsMissing)
{
    TbResetAll();
    struct Case {
        std::int16_t id;
        std::uint32_t width, height;
        std::size_t pixelBytes;
    } cases[] = {
        {1, 2, 2, 15},
        {2, 2, 2, 17},
        {3, 0, 4, 0},
        {4, 40000, 1, 160000},
        {5, 32767, 32767, 0},
    };
    TbResourceFileBuilder builder;
    for (const Case& c : cases) {
        // Picture data is a 32-bit width and height, then 4 bytes per pixel: 15 and 17 bytes miss
        // a 2 x 2 picture's 16, and a zero width, a width past 32767 and 32767 squared without
        // pixels are refused too.
        std::vector<std::uint8_t> data(8 + c.pixelBytes, 0xff);
        PutU32(data, 0, c.width);
        PutU32(data, 4, c.height);
        builder.Add(kTbPictureType, c.id, data);
    }
    // Four bytes cannot hold even the 8-byte size header.
    builder.Add(kTbPictureType, 6, {0, 0, 0, 1});
    ASSERT_GT(TbOpenResourceBytes(builder.Bytes()), 0);
    for (std::int16_t id = 1; id <= 6; ++id)
        EXPECT_EQ(TbFetchResource(kTbPictureType, id), nullptr) << id;
}
