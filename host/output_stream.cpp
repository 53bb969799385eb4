/*
 * Carries libsndfile's output to a descriptor through virtual I/O, for regular files, devices and
 * pipes alike. libsndfile sees a virtual file of `length` bytes at `position`. For WAV, Write
 * keeps the header until a write begins at the data chunk; Start then sends a patched header, and
 * every sample goes out `shift` bytes later. On a seekable output, Finish lays out libsndfile's
 * last header, as RF64 or plain, and moves the samples when the header's length changes.
 */
#include "host/output_stream.h"

#include "host/sound_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// "ds64", its size, the sizes of the file (less 8) and the data, the frame count and an empty table.
constexpr std::size_t kDs64Bytes = 8 + 28;
// Bytes moved at a time when a WAV becomes RF64 at its end, or turns out not to.
constexpr std::int64_t kMoveBlock = 8 << 20;
// The size of a RIFF, WAV data chunk or AU sound data whose length is unknown.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

void SetField64(std::string& bytes, std::size_t at, std::uint64_t value)
{
    for (std::size_t i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string BigEndianBytes(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

}  // namespace

// One table serves every stream, which is passed back as `self`; reads return 0 bytes, and length
// and tell report the virtual file rather than the descriptor.
SF_VIRTUAL_IO& OutputStream::Calls()
{
    static SF_VIRTUAL_IO calls{
        [](void* self) -> sf_count_t { return static_cast<OutputStream*>(self)->length; },
        [](sf_count_t offset, int whence, void* self) -> sf_count_t {
            return static_cast<OutputStream*>(self)->Seek(offset, whence);
        },
        [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [](const void* bytes, sf_count_t count, void* self) -> sf_count_t {
            return static_cast<OutputStream*>(self)->Write(static_cast<const char*>(bytes), count);
        },
        [](void* self) -> sf_count_t { return static_cast<OutputStream*>(self)->position; }};
    return calls;
}

// A failed stream stays failed; a seekable AIFF only has its counts corrected, and formats other
// than WAV need nothing more.
bool OutputStream::Finish(std::int64_t frames)
{
    if (failed)
        return false;
    if (options.aiff && seekable)
        return SetAiffCounts(frames);
    if (!options.wave)
        return true;
    // Start runs on the first write that begins at the data offset or past it; a WAV that got no
    // such write starts here.
    if (!started && !Start())
        return false;
    if (!seekable)
        return true;
    // The samples went out at the first data offset, so a rewrite that moves the data chunk would
    // leave them misplaced.
    if (DataStart(header) != dataStart)
        return Fail("libsndfile moved the WAV data chunk when it completed the header");
    // Laid out anew with the sizes libsndfile wrote: RF64 is a matter of the plain file's length.
    const std::string plain = Patched(header.substr(0, static_cast<std::size_t>(dataStart)));
    // The length of a plain WAV: libsndfile's length with its header swapped for the patched one;
    // a 44-byte header and 4,000 sample bytes give 4,044.
    const std::int64_t plainBytes = length + static_cast<std::int64_t>(plain.size()) - dataStart;
    const bool asRf64 = options.rf64Past > 0 && plainBytes > options.rf64Past;
    const std::string laidOut =
        asRf64 ? AsRf64(plain, plainBytes + static_cast<std::int64_t>(kDs64Bytes), frames) : plain;
    const int newShift = static_cast<int>(laidOut.size()) - static_cast<int>(dataStart);
    // The 36-byte ds64 chunk was gained or dropped since Start chose the layout: a stream started
    // as RF64 stayed small, or a plain one passed rf64Past.
    if (newShift != shift) {
        // A device (/dev/null) keeps nothing to move: it gets the header of the layout it was
        // written in.
        struct stat status{};
        if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
            const std::string written = rf64 ? AsRf64(plain, length + shift, frames) : plain;
            return Send(written.data(), written.size(), 0);
        }
        if (!Move(dataStart + shift, length - dataStart, dataStart + newShift))
            return false;
        // Moved back, the file ends sooner.
        if (newShift < shift && ftruncate(descriptor, length + newShift) != 0)
            return Fail(std::strerror(errno));
        shift = newShift;
        rf64 = asRf64;
    }
    return Send(laidOut.data(), laidOut.size(), 0);
}

sf_count_t OutputStream::Seek(sf_count_t offset, int whence)
{
    // SEEK_END counts from the furthest byte written; a seek moves only `position`, and a later
    // Write past `length` extends it.
    position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length) + offset;
    return position;
}

// Reports all of `count` as written, including header bytes that were only kept or were dropped,
// or 0 when a send fails.
sf_count_t OutputStream::Write(const char* bytes, sf_count_t count)
{
    sf_count_t done = 0;
    // The header, kept until the samples start (libsndfile may write it again, longer, before
    // them) and whenever libsndfile writes it again.
    if (options.wave && (dataStart < 0 || position < dataStart)) {
        // Before Start a write is kept whole, samples included, since the data offset may not be
        // known yet; after Start, only the part before dataStart is kept.
        const sf_count_t part = started ? std::min(count, dataStart - position) : count;
        // A write at 0 before Start is libsndfile laying out its header again, so the old copy
        // goes.
        if (!started && position == 0)
            header.clear();
        if (header.size() < static_cast<std::size_t>(position + part))
            header.resize(static_cast<std::size_t>(position + part));
        header.replace(static_cast<std::size_t>(position), static_cast<std::size_t>(part), bytes,
                       static_cast<std::size_t>(part));
        done = part;
        // Found again after each write, since a longer header can move the data chunk; it stays -1
        // until the chunk's header is complete.
        if (!started)
            dataStart = DataStart(header);
    }
    if (done < count && !(options.wave && !seekable && samplesEnded)) {
        if (options.wave && !started && !Start())
            return 0;
        // A pipe's first AU write gets the announced data size where it holds the header, since a
        // pipe cannot take the size later.
        if (options.au && !seekable && position == 0) {
            const std::string patched = PatchedAu(bytes, static_cast<std::size_t>(count));
            if (!Send(patched.data(), patched.size(), 0))
                return 0;
        } else if (!Send(bytes + done, static_cast<std::size_t>(count - done), position + done + shift)) {
            return 0;
        }
    }
    done = count;
    position += done;
    length = std::max(length, position);
    return done;
}

bool OutputStream::Start()
{
    started = true;
    if (dataStart < 0)
        return Fail("libsndfile wrote no WAV data chunk");
    // RF64 is little-endian only: a big-endian WAV ends at the limit of its 32-bit sizes.
    if (header.compare(0, 4, "RIFX") == 0 && options.rf64Past > 0) {
        // The RF64 threshold becomes a hard limit that Send enforces, and rf64Past 0 keeps Finish
        // from choosing RF64.
        options.largest = options.rf64Past;
        options.rf64Past = 0;
    }
    const auto start = static_cast<std::size_t>(dataStart);
    // Only a seekable output can start as RF64, because Finish fills in its ds64 sizes later.
    rf64 = seekable && options.rf64FromStart && options.rf64Past > 0;
    std::string patched = Patched(header.substr(0, start));
    // The sizes are not known yet: Finish writes them.
    if (rf64)
        patched = AsRf64(std::move(patched), 0, 0);
    // How far each sample lands past libsndfile's offset: 2 where a float fmt chunk gains cbSize,
    // and 36 more as RF64.
    shift = static_cast<int>(patched.size() - start);
    // Samples written with the header (libsndfile writes them apart) follow it.
    return Send(patched.data(), patched.size(), 0) &&
           Send(header.data() + start, header.size() - std::min(start, header.size()), dataStart + shift);
}

bool OutputStream::Send(const char* bytes, std::size_t count, std::int64_t at)
{
    // Every byte counts against `largest`, header rewrites and moved samples included, so a render
    // that would pass it fails with limitText.
    if (options.largest > 0 && at + static_cast<std::int64_t>(count) > options.largest)
        return Fail(options.limitText);
    if (!seekable) {
        // A pipe only goes forward: ranges below `sent`, the furthest byte reached, are skipped,
        // an overlap is trimmed and a gap fails. With `sent` at 100, 50 bytes at 80 write their
        // last 30.
        if (at + static_cast<std::int64_t>(count) <= sent)
            return true;
        if (at > sent)
            return Fail("the format needs to go back in its output, which a pipe cannot");
        bytes += sent - at;
        count -= static_cast<std::size_t>(sent - at);
    }
    while (count > 0) {
        const ssize_t written = seekable ? pwrite(descriptor, bytes, count, at) : ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EPIPE) {
            readerGone = true;
            return Fail("the reader closed the pipe after " + std::to_string(sent) + " bytes");
        }
        if (written <= 0)
            return Fail(written < 0 ? std::strerror(errno) : "nothing written");
        bytes += written;
        count -= static_cast<std::size_t>(written);
        at += written;
        sent = std::max(sent, at);
    }
    return true;
}

// Copies `count` bytes from `from` to `to` in blocks of at most 8 MiB; a forward move goes from
// the end back, so overlapping bytes are read before they are overwritten.
bool OutputStream::Move(std::int64_t from, std::int64_t count, std::int64_t to)
{
    std::vector<char> block(static_cast<std::size_t>(std::min(count, kMoveBlock)));
    const bool forward = to > from;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t part = std::min(count - done, kMoveBlock);
        // Moving 20 MiB forward takes blocks at offsets 12, 4 and 0 MiB.
        const std::int64_t offset = forward ? count - done - part : done;
        std::int64_t got = 0;
        while (got < part) {
            const ssize_t read = pread(descriptor, block.data() + got, static_cast<std::size_t>(part - got),
                                       from + offset + got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                return Fail(read < 0 ? std::strerror(errno) : "the file ended before its samples did");
            got += read;
        }
        if (!Send(block.data(), static_cast<std::size_t>(part), to + offset))
            return false;
        done += part;
    }
    return true;
}

bool OutputStream::Fail(const std::string& why)
{
    if (!failed)
        reason = why;
    failed = true;
    return false;
}

// Little-endian unless the buffer starts with "RIFX"; SetField follows the same rule, so a ds64
// chunk or AU's "dns." header gets little-endian fields.
std::uint32_t OutputStream::Field(const std::string& bytes, std::size_t at, std::size_t size)
{
    const bool bigEndian = bytes.compare(0, 4, "RIFX") == 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]))
                 << (8 * (bigEndian ? size - 1 - i : i));
    return value;
}

void OutputStream::SetField(std::string& bytes, std::size_t at, std::uint32_t value)
{
    const bool bigEndian = bytes.compare(0, 4, "RIFX") == 0;
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + (bigEndian ? 3 - i : i)] = static_cast<char>(value >> (8 * i));
}

// Walks the chunks after the 12-byte RIFF preamble, each padded to an even size; in a plain WAV,
// fmt at 12 with size 16 puts data at 36 and the samples at 44.
std::int64_t OutputStream::DataStart(const std::string& bytes)
{
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        if (bytes.compare(at, 4, "data") == 0)
            return static_cast<std::int64_t>(at + 8);
        const std::uint32_t size = Field(bytes, at + 4);
        at += 8 + size + (size & 1);
    }
    return -1;
}

std::string OutputStream::Patched(std::string bytes) const
{
    constexpr std::uint32_t kIeeeFloat = 3;
    // A RIFF size that holds the announced length; past it the stream's length counts as unknown
    // (RF64 from a pipe loses 8 bytes in libsndfile).
    const bool known = options.announcedBytes >= 0 &&
                       static_cast<std::int64_t>(bytes.size()) + options.announcedBytes < kUnknownSize;
    constexpr std::uint32_t kExtensible = 0xFFFE;
    std::uint32_t blockAlign = 1;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = Field(bytes, at + 4);
        // The fmt body holds blockAlign at offset 12 and, in an extensible header, the channel
        // mask at offset 20.
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
            blockAlign = Field(bytes, at + 20, 2);
            if (options.channelMask && Field(bytes, at + 8, 2) == kExtensible && size >= 40)
                SetField(bytes, at + 8 + 20, *options.channelMask);
            // A 16-byte IEEE float fmt gains a zero cbSize and becomes 18 bytes, so the RIFF size
            // grows by 2; updating `size` lets the walk step over the longer chunk.
            if (Field(bytes, at + 8, 2) == kIeeeFloat && size == 16) {
                bytes.insert(at + 8 + 16, 2, '\0');
                size = 18;
                SetField(bytes, at + 4, size);
                SetField(bytes, 4, Field(bytes, 4) + 2);
            }
        } else if (bytes.compare(at, 4, "PEAK") == 0 && size >= 8) {
            // libsndfile stamps the peaks with the time they were written: 0, so that a render
            // gives the same file every time.
            SetField(bytes, at + 12, 0);
        } else if (!seekable && bytes.compare(at, 4, "fact") == 0 && size >= 4) {
            // On a pipe, fact gets the announced frames: 4,000 bytes at a block align of 4 give
            // 1,000; blockAlign stays 1 unless fmt comes first.
            const auto dataBytes = known ? static_cast<std::uint32_t>(options.announcedBytes) : kUnknownSize;
            SetField(bytes, at + 8, dataBytes / std::max<std::uint32_t>(blockAlign, 1));
        } else if (!seekable && bytes.compare(at, 4, "data") == 0) {
            // Nothing follows the samples: the RIFF ends with them, without a pad byte.
            const auto dataBytes = static_cast<std::uint32_t>(options.announcedBytes);
            SetField(bytes, at + 4, known ? dataBytes : kUnknownSize);
            // The RIFF size is the file less 8: data at 36 with 4,000 bytes ends at 4,044, giving
            // 36 + 4,000 = 4,036.
            SetField(bytes, 4, known ? static_cast<std::uint32_t>(at) + dataBytes : kUnknownSize);
        }
        at += 8 + size + (size & 1);
    }
    return bytes;
}

std::string OutputStream::PatchedAu(const char* bytes, std::size_t count) const
{
    constexpr std::size_t kDataSize = 8;
    std::string patched(bytes, count);
    // Left unchanged when the length is unknown or too big for 32 bits, or when the write is too
    // short to hold the size field at offset 8.
    if (options.announcedBytes < 0 || options.announcedBytes >= kUnknownSize || count < kDataSize + 4)
        return patched;
    const auto size = static_cast<std::uint32_t>(options.announcedBytes);
    if (patched.compare(0, 4, ".snd") == 0)
        patched.replace(kDataSize, 4, BigEndianBytes(size));
    else if (patched.compare(0, 4, "dns.") == 0)
        SetField(patched, kDataSize, size);
    return patched;
}

bool OutputStream::SetAiffCounts(std::int64_t frames)
{
    // Sets COMM's frame count and SSND's size from `frames` in place, writing only what differs;
    // an output it cannot read or recognise counts as success. COMM must come before SSND, where
    // the walk ends.
    struct stat status{};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    const auto read = [&](std::int64_t at, char* into, std::size_t count) {
        return pread(descriptor, into, count, at) == static_cast<ssize_t>(count);
    };
    char form[4];
    if (!read(0, form, sizeof form) || std::memcmp(form, "FORM", 4) != 0)
        return true;
    std::int64_t frameBytes = 0;
    for (std::int64_t at = 12; at + 16 <= length;) {
        // ID, size, and the first 8 bytes of the chunk: COMM's channels, frames and sample size;
        // SSND's offset.
        std::string chunk(16, '\0');
        if (!read(at, chunk.data(), chunk.size()))
            return true;
        const auto field = [&](std::size_t offset, std::size_t width = 4) {
            return HeaderField(chunk, offset, width, true);
        };
        const std::int64_t size = field(4);
        if (chunk.compare(0, 4, "COMM") == 0 && size >= 18) {
            // Channels times whole bytes per sample: 2 channels of 24 bits give 6.
            frameBytes = field(8, 2) * ((field(14, 2) + 7) / 8);
            if (field(10) != frames && !Send(BigEndianBytes(static_cast<std::uint32_t>(frames)).data(), 4, at + 10))
                return false;
        } else if (chunk.compare(0, 4, "SSND") == 0 && size >= 8 && frameBytes > 0) {
            // SSND's size covers its offset and block size fields, the offset's bytes and the
            // samples: offset 0 and 1,000 frames of 6 bytes give 6,008.
            const std::int64_t sound = 8 + field(8) + frames * frameBytes;
            if (sound != size && sound < kUnknownSize &&
                !Send(BigEndianBytes(static_cast<std::uint32_t>(sound)).data(), 4, at + 4))
                return false;
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return true;
}

// Makes a plain WAV header RF64: data's size becomes 0xFFFFFFFF, fact's frames are clamped to
// that, and a ds64 after "WAVE" holds the 64-bit sizes. The walk uses the plain offsets;
// `fileBytes` is the whole RF64 file, which is why Finish adds kDs64Bytes.
std::string OutputStream::AsRf64(std::string bytes, std::int64_t fileBytes, std::int64_t frames)
{
    constexpr std::uint32_t kInDs64 = 0xFFFFFFFF;
    std::int64_t dataBytes = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = Field(bytes, at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
            // Whole frames: what follows them (a pad byte) is not data.
            dataBytes = frames * Field(bytes, at + 20, 2);
        } else if (bytes.compare(at, 4, "data") == 0) {
            SetField(bytes, at + 4, kInDs64);
        } else if (bytes.compare(at, 4, "fact") == 0 && size >= 4) {
            SetField(bytes, at + 8, static_cast<std::uint32_t>(std::min<std::int64_t>(frames, kInDs64)));
        }
        at += 8 + size + (size & 1);
    }
    std::string ds64 = "ds64";
    ds64.resize(kDs64Bytes, '\0');
    SetField(ds64, 4, kDs64Bytes - 8);
    SetField64(ds64, 8, static_cast<std::uint64_t>(std::max<std::int64_t>(fileBytes - 8, 0)));
    SetField64(ds64, 16, static_cast<std::uint64_t>(dataBytes));
    SetField64(ds64, 24, static_cast<std::uint64_t>(frames));
    bytes.replace(0, 4, "RF64");
    SetField(bytes, 4, kInDs64);
    bytes.insert(12, ds64);
    return bytes;
}
