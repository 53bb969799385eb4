#include "host/output_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

bool OutputStream::Finish()
{
    if (!wave || failed)
        return !failed;
    if (!started)
        return Start();
    if (headerRewritten && seekable) {
        const std::string patched = Patched(header.substr(0, static_cast<std::size_t>(dataStart)));
        return patched.size() == static_cast<std::size_t>(dataStart + shift) &&
               Send(patched.data(), patched.size(), 0);
    }
    return true;
}

sf_count_t OutputStream::Seek(sf_count_t offset, int whence)
{
    position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length) + offset;
    return position;
}

sf_count_t OutputStream::Write(const char* bytes, sf_count_t count)
{
    sf_count_t done = 0;
    // The header, kept until the samples start (libsndfile may write it again, longer, before
    // them) and whenever libsndfile writes it again.
    if (wave && (dataStart < 0 || position < dataStart)) {
        const sf_count_t part = started ? std::min(count, dataStart - position) : count;
        if (!started && position == 0)
            header.clear();
        if (header.size() < static_cast<std::size_t>(position + part))
            header.resize(static_cast<std::size_t>(position + part));
        header.replace(static_cast<std::size_t>(position), static_cast<std::size_t>(part), bytes,
                       static_cast<std::size_t>(part));
        done = part;
        if (started)
            headerRewritten = true;
        else
            dataStart = DataStart(header);
    }
    if (done < count) {
        if (wave && !started && !Start())
            return 0;
        if (!Send(bytes + done, static_cast<std::size_t>(count - done), position + done + shift))
            return 0;
        done = count;
    }
    position += done;
    length = std::max(length, position);
    return done;
}

bool OutputStream::Start()
{
    started = true;
    if (dataStart < 0)
        return Fail("libsndfile wrote no WAV data chunk");
    const auto start = static_cast<std::size_t>(dataStart);
    const std::string patched = Patched(header.substr(0, start));
    shift = static_cast<int>(patched.size() - start);
    // Samples written with the header (libsndfile writes them apart) follow it.
    return Send(patched.data(), patched.size(), 0) &&
           Send(header.data() + start, header.size() - std::min(start, header.size()), dataStart + shift);
}

bool OutputStream::Send(const char* bytes, std::size_t count, std::int64_t at)
{
    if (largest > 0 && at + static_cast<std::int64_t>(count) > largest)
        return Fail(limitText);
    if (!seekable) {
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
        if (written <= 0)
            return Fail(written < 0 ? std::strerror(errno) : "nothing written");
        bytes += written;
        count -= static_cast<std::size_t>(written);
        at += written;
        sent = std::max(sent, at);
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
    constexpr std::uint32_t kStreamingSize = 0x7FFFF000;
    constexpr std::uint32_t kIeeeFloat = 3;
    constexpr std::uint32_t kExtensible = 0xFFFE;
    std::uint32_t blockAlign = 1;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = Field(bytes, at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16) {
            blockAlign = Field(bytes, at + 20, 2);
            if (channelMask != 0 && Field(bytes, at + 8, 2) == kExtensible && size >= 40)
                SetField(bytes, at + 8 + 20, channelMask);
            if (Field(bytes, at + 8, 2) == kIeeeFloat && size == 16) {
                bytes.insert(at + 8 + 16, 2, '\0');
                size = 18;
                SetField(bytes, at + 4, size);
                SetField(bytes, 4, Field(bytes, 4) + 2);
            }
        } else if (!seekable && bytes.compare(at, 4, "fact") == 0 && size >= 4) {
            SetField(bytes, at + 8, kStreamingSize / std::max<std::uint32_t>(blockAlign, 1));
        } else if (!seekable && bytes.compare(at, 4, "data") == 0) {
            SetField(bytes, at + 4, kStreamingSize);
            SetField(bytes, 4, kStreamingSize + static_cast<std::uint32_t>(at));
        }
        at += 8 + size + (size & 1);
    }
    return bytes;
}
