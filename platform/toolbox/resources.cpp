/*
 * Keeps a list of open resource files, each read whole into memory and accepted only after
 * ReadIndex has checked its header and index, with one file number marked current. TbFetchResource
 * searches only the current file's index and returns a heap handle that shares the file's bytes
 * through a shared_ptr, so closing a file or resetting does not free data a handle still points
 * at. Picture data is parsed again by ReadPicture each time it is fetched, measured or drawn.
 * TbResourceFileBuilder writes the same layout that ReadIndex and ReadPicture accept.
 */
#include "platform/toolbox/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/toolbox/port.h"
#include "platform/toolbox/toolbox_internal.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

constexpr char kMagic[8] = {'O', 'R', 'M', 'A', '-', 'R', 'S', 'R'};
constexpr std::uint32_t kVersion = 1;
// Header: 8 magic bytes, u32 version and u32 count make 16; each index entry is type 4, ID 2,
// padding 2, offset 4 and length 4; a picture starts with u32 width and u32 height.
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kIndexEntrySize = 16;
constexpr std::size_t kPictureHeaderSize = 8;
constexpr std::uint32_t kMaximumPictureSide = 32767;
// Far above any editor's pictures; keeps a stray path from pulling a huge file into memory.
constexpr std::uintmax_t kMaximumFileSize = 256u << 20;

// Offset and length have already been checked against the file size, so a span built from them
// stays inside the bytes.
struct IndexEntry {
    std::uint32_t type;
    std::int16_t id;
    std::size_t offset;
    std::size_t length;
};

// Numbers come from g_nextFileNumber and are not reused until ResetResources.
struct OpenFile {
    int number;
    std::shared_ptr<const ByteVector> bytes;
    std::vector<IndexEntry> index;
};

// The order is relied on by TbCloseResourceFile, which makes the last element current;
// g_currentFile 0 means none, and FindFile(0) finds nothing because numbers start at 1.
std::vector<OpenFile> g_files;  // in the order of opening
int g_currentFile = 0;
int g_nextFileNumber = 1;

// Big-endian: bytes 00 00 01 02 give 258. The caller must make sure four bytes are readable.
std::uint32_t ReadU32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Most significant byte first, so ReadU32 reads back the same value.
void AppendU32(ByteVector& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendU16(ByteVector& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The index, or false when any part of the header or index does not fit the file.
bool ReadIndex(const ByteVector& file, std::vector<IndexEntry>& index)
{
    // The size test comes first so that the 8-byte compare and the reads at offsets 8 and 12 stay
    // inside the 16-byte header.
    if (file.size() < kHeaderSize || !std::equal(std::begin(kMagic), std::end(kMagic), file.begin()))
        return false;
    if (ReadU32(file.data() + 8) != kVersion)
        return false;
    const std::uint32_t count = ReadU32(file.data() + 12);
    // Division avoids computing count x 16: a 48-byte file allows (48 - 16) / 16 = 2 entries at
    // most.
    if (count > (file.size() - kHeaderSize) / kIndexEntrySize)
        return false;
    index.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = file.data() + kHeaderSize + i * kIndexEntrySize;
        const std::uint64_t offset = ReadU32(p + 8);
        const std::uint64_t length = ReadU32(p + 12);
        // Testing offset first keeps file.size() - offset from wrapping; an offset equal to the
        // size is accepted with length 0.
        if (offset > file.size() || length > file.size() - offset)
            return false;
        // Bytes 4 and 5 are a big-endian signed ID (FF FE gives -2); the padding bytes 6 and 7 are
        // not read.
        const auto id = static_cast<std::int16_t>((p[4] << 8) | p[5]);
        index.push_back(IndexEntry{ReadU32(p), id, static_cast<std::size_t>(offset), static_cast<std::size_t>(length)});
    }
    return true;
}

struct PictureFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const std::uint8_t* pixels = nullptr;
};

// Accepts only an exact size: a 2 x 3 picture needs 8 + 24 = 32 bytes, and any trailing byte
// rejects it. frame.pixels points into data and copies nothing, so it lives only as long as data.
bool ReadPicture(std::span<const std::uint8_t> data, PictureFrame& frame)
{
    if (data.size() < kPictureHeaderSize)
        return false;
    frame.width = ReadU32(data.data());
    frame.height = ReadU32(data.data() + 4);
    if (frame.width < 1 || frame.width > kMaximumPictureSide || frame.height < 1 || frame.height > kMaximumPictureSide)
        return false;
    // The product is taken in 64 bits; the subtraction is safe because the size was checked
    // against the header above.
    if (std::uint64_t(frame.width) * frame.height * 4 != data.size() - kPictureHeaderSize)
        return false;
    frame.pixels = data.data() + kPictureHeaderSize;
    return true;
}

// The number is taken only after the index reads, so a rejected file uses no number and changes
// nothing; a file that opens becomes current.
int AddOpenFile(ByteVector bytes)
{
    std::vector<IndexEntry> index;
    if (!ReadIndex(bytes, index))
        return -1;
    const int number = g_nextFileNumber++;
    g_files.push_back(OpenFile{number, std::make_shared<const ByteVector>(std::move(bytes)), std::move(index)});
    g_currentFile = number;
    return number;
}

// Returns a pointer into g_files, which a later push_back or erase can move, so callers use it at
// once.
const OpenFile* FindFile(int number)
{
    for (const OpenFile& file : g_files)
        if (file.number == number)
            return &file;
    return nullptr;
}

// Weighted average rounded to nearest: source 255 over destination 0 at alpha 128 gives (32640 +
// 127) / 255 = 128.
std::uint8_t Blend(std::uint8_t source, std::uint8_t destination, unsigned alpha)
{
    return static_cast<std::uint8_t>((source * alpha + destination * (255 - alpha) + 127) / 255);
}

}  // namespace

// The shared bytes keep the data alive after its file closes; type is checked again before a
// picture is drawn or measured.
struct TbResource {
    std::uint32_t type;
    std::int16_t id;
    std::shared_ptr<const ByteVector> file;
    std::size_t offset;
    std::size_t length;

    std::span<const std::uint8_t> Data() const { return {file->data() + offset, length}; }
};

// Opening at the end lets tellg report the size, which is bounded before the buffer is allocated;
// every failure returns -1 before g_files changes.
int TbOpenResourceFile(const char* path)
{
    if (path == nullptr)
        return -1;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return -1;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaximumFileSize)
        return -1;
    ByteVector bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return -1;
    return AddOpenFile(std::move(bytes));
}

int TbOpenResourceBytes(std::vector<std::uint8_t> bytes)
{
    return AddOpenFile(std::move(bytes));
}

// An unknown number leaves the list and the current file alone; closing a file that is not current
// keeps the current one.
void TbCloseResourceFile(int file)
{
    std::erase_if(g_files, [file](const OpenFile& f) { return f.number == file; });
    if (g_currentFile == file)
        g_currentFile = g_files.empty() ? 0 : g_files.back().number;
}

void TbUseResourceFile(int file)
{
    if (FindFile(file) != nullptr)
        g_currentFile = file;
}

int TbCurrentResourceFile()
{
    return g_currentFile;
}

// Every successful call allocates a new handle, which the caller releases with TbDiscardResource.
// Only the current file is searched and the first matching index entry wins; only 'PICT' data is
// checked for shape.
TbResource* TbFetchResource(std::uint32_t type, std::int16_t id)
{
    // Logs before the lookup, with the type reinterpreted as a signed 32-bit value.
    toolbox_detail::LogCall(290, {static_cast<std::int32_t>(type), id});
    const OpenFile* file = FindFile(g_currentFile);
    if (file == nullptr)
        return nullptr;
    for (const IndexEntry& entry : file->index) {
        if (entry.type != type || entry.id != id)
            continue;
        auto* resource = new TbResource{type, id, file->bytes, entry.offset, entry.length};
        PictureFrame frame;
        if (type == kTbPictureType && !ReadPicture(resource->Data(), frame)) {
            delete resource;
            return nullptr;
        }
        return resource;
    }
    return nullptr;
}

void TbDrawPictureScaled(TbResource* picture, const TbRectangle* frame)
{
    // The log reads frame before any check, so frame must not be null.
    toolbox_detail::LogCall(259, {frame->top, frame->left, frame->bottom, frame->right});
    TbPort* port = TbCurrentPort();
    PictureFrame source;
    if (port == nullptr || picture == nullptr || picture->type != kTbPictureType || !ReadPicture(picture->Data(), source))
        return;
    // Widths are taken in long long so the subtraction of two 16-bit sides cannot overflow; an
    // empty or inverted frame draws nothing.
    const long long frameWidth = frame->right - frame->left;
    const long long frameHeight = frame->bottom - frame->top;
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    // box is the frame within the clip and the raster; frameX and frameY are the frame's top-left
    // in raster pixels and may lie outside the raster.
    const toolbox_detail::PixelBox box =
        toolbox_detail::LocalToPixels(*port, *frame, toolbox_detail::DrawablePixels(*port));
    const int frameX = frame->left - port->origin.h;
    const int frameY = frame->top - port->origin.v;
    // Nearest neighbour: destination column x takes source column (x - frameX) x width / frameWidth.
    std::vector<std::uint32_t> sourceColumns(static_cast<std::size_t>(std::max(0, box.right - box.left)));
    // Computed once per draw, not per row. Example: frame 100 wide at frameX 10 and a picture 50
    // wide give columns 0, 0, 1, 1, ..., each source column used twice; because box lies inside
    // the frame, every index is below source.width.
    for (int x = box.left; x < box.right; ++x)
        sourceColumns[static_cast<std::size_t>(x - box.left)] =
            static_cast<std::uint32_t>((x - frameX) * static_cast<long long>(source.width) / frameWidth);
    for (int y = box.top; y < box.bottom; ++y) {
        // Rows map the same way, e.g. a frame 2 tall over a 1-tall picture uses source row 0 for
        // both.
        const long long sourceY = (y - frameY) * static_cast<long long>(source.height) / frameHeight;
        const std::uint8_t* sourceRow = source.pixels + sourceY * source.width * 4;
        // Rows are rowBytes apart, which for a host raster may exceed width x 4.
        std::uint8_t* out = port->Pixels() + static_cast<std::ptrdiff_t>(y) * port->RowBytes() + box.left * 4;
        for (std::uint32_t sourceX : sourceColumns) {
            const std::uint8_t* s = sourceRow + sourceX * 4;
            const unsigned alpha = s[3];
            // Opaque pixels are copied with their alpha; alpha 0 writes nothing.
            if (alpha == 255) {
                std::memcpy(out, s, 4);
            } else if (alpha != 0) {
                for (int channel = 0; channel < 3; ++channel)
                    out[channel] = Blend(s[channel], out[channel], alpha);
                // Alpha is composited over the destination, truncating: alpha 128 over alpha 255
                // gives 128 + 255 x 127 / 255 = 255.
                out[3] = static_cast<std::uint8_t>(alpha + out[3] * (255 - alpha) / 255);
            }
            out += 4;
        }
    }
}

// The file's bytes are freed only once the file is closed and its last handle is discarded.
void TbDiscardResource(TbResource* resource)
{
    toolbox_detail::LogCall(455, {});
    delete resource;
}

// The span is valid while the handle lives.
std::span<const std::uint8_t> TbResourceBytes(const TbResource* resource)
{
    return resource != nullptr ? resource->Data() : std::span<const std::uint8_t>{};
}

// The outputs are written only on success.
bool TbPictureSize(const TbResource* picture, int* width, int* height)
{
    PictureFrame frame;
    if (picture == nullptr || picture->type != kTbPictureType || !ReadPicture(picture->Data(), frame))
        return false;
    *width = static_cast<int>(frame.width);
    *height = static_cast<int>(frame.height);
    return true;
}

TbColour TbPlaceholderFill(int pictureId)
{
    // A spread of greys from 0x60 to 0xcf, so that neighbouring numbers look different.
    const auto level = static_cast<std::uint16_t>(0x60 + (static_cast<unsigned>(pictureId) * 37u) % 0x70u);
    // Multiplying by 0x101 repeats the 8-bit level in both bytes of the channel: ID 1 gives level
    // 0x60 + 37 = 0x85 and grey 0x8585; negative IDs wrap to unsigned and still land in range
    // through the modulo.
    const auto grey = static_cast<std::uint16_t>(level * 0x101);
    return TbColour{grey, grey, grey};
}

TbColour TbPlaceholderOutline(int pictureId)
{
    const TbColour fill = TbPlaceholderFill(pictureId);
    // The fill is at least 0x6060, so subtracting 0x4040 cannot wrap: 0x8585 becomes 0x4545.
    const auto grey = static_cast<std::uint16_t>(fill.red - 0x4040);
    return TbColour{grey, grey, grey};
}

// Not logged. The box confines writes to the clip and the raster, so WritePixel's precondition
// holds.
void TbDrawPicturePlaceholder(int pictureId, const TbRectangle* frame)
{
    TbPort* port = TbCurrentPort();
    if (port == nullptr || TbRectangleIsEmpty(*frame))
        return;
    const toolbox_detail::PixelBox box =
        toolbox_detail::LocalToPixels(*port, *frame, toolbox_detail::DrawablePixels(*port));
    const TbPixel fill = toolbox_detail::OpaquePixel(TbPlaceholderFill(pictureId));
    const TbPixel outline = toolbox_detail::OpaquePixel(TbPlaceholderOutline(pictureId));
    // Edge positions come from the full frame, not from the box, so clipping does not put an
    // outline along the clip border; right and bottom are inclusive, e.g. a frame from 0 to 10 at
    // origin 0 outlines columns 0 and 9.
    const int left = frame->left - port->origin.h;
    const int top = frame->top - port->origin.v;
    const int right = frame->right - port->origin.h - 1;
    const int bottom = frame->bottom - port->origin.v - 1;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const bool edge = x == left || x == right || y == top || y == bottom;
            toolbox_detail::WritePixel(*port, x, y, edge ? outline : fill);
        }
}

// Neither duplicates nor data are checked here; on reading, the first of two entries with one type
// and ID wins.
void TbResourceFileBuilder::Add(std::uint32_t type, std::int16_t id, std::vector<std::uint8_t> data)
{
    entries_.push_back(Entry{type, id, std::move(data)});
}

void TbResourceFileBuilder::AddPicture(std::int16_t id, int width, int height, const std::uint8_t* rgba)
{
    // The same limits ReadPicture applies, and the data below is exactly the header plus width x
    // height x 4 bytes, the exact size ReadPicture demands; rgba must hold that many bytes.
    if (width < 1 || width > int(kMaximumPictureSide) || height < 1 || height > int(kMaximumPictureSide) || rgba == nullptr)
        throw std::invalid_argument("picture size outside 1..32767 or no pixels");
    ByteVector data;
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    data.reserve(kPictureHeaderSize + pixelBytes);
    AppendU32(data, static_cast<std::uint32_t>(width));
    AppendU32(data, static_cast<std::uint32_t>(height));
    data.insert(data.end(), rgba, rgba + pixelBytes);
    Add(kTbPictureType, id, std::move(data));
}

std::vector<std::uint8_t> TbResourceFileBuilder::Bytes() const
{
    // The total is computed in 64 bits before any output, so every offset written below fits its
    // u32 field.
    std::uint64_t total = kHeaderSize + kIndexEntrySize * entries_.size();
    for (const Entry& entry : entries_)
        total += entry.data.size();
    if (total > 0xffffffffu)
        throw std::length_error("resource file beyond 4 GiB");

    ByteVector out(std::begin(kMagic), std::end(kMagic));
    AppendU32(out, kVersion);
    AppendU32(out, static_cast<std::uint32_t>(entries_.size()));
    // Data follows the index in entry order: two entries of 10 and 20 bytes start at 16 + 32 = 48
    // and 58, for 78 bytes in all.
    std::uint32_t offset = static_cast<std::uint32_t>(kHeaderSize + kIndexEntrySize * entries_.size());
    for (const Entry& entry : entries_) {
        AppendU32(out, entry.type);
        // The cast keeps the bit pattern, which ReadIndex turns back into the signed ID.
        AppendU16(out, static_cast<std::uint16_t>(entry.id));
        AppendU16(out, 0);
        AppendU32(out, offset);
        AppendU32(out, static_cast<std::uint32_t>(entry.data.size()));
        offset += static_cast<std::uint32_t>(entry.data.size());
    }
    for (const Entry& entry : entries_)
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    return out;
}

bool TbResourceFileBuilder::WriteFile(const std::string& path) const
{
    // Bytes can throw length_error before any file is touched.
    const ByteVector bytes = Bytes();
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The stream is checked after close, so a failed flush also counts as failure and removes
        // the temporary file.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

namespace toolbox_detail {

// Handles already given out keep their bytes; numbering restarts at 1, so an old file number may
// later name a different file.
void ResetResources()
{
    g_files.clear();
    g_currentFile = 0;
    g_nextFileNumber = 1;
}

}  // namespace toolbox_detail
