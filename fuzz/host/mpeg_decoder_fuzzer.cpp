// An MP3's bytes are outside input: whatever they hold, the decode reads within the file, ends, and
// says what it skipped; the tags found around the frames lie within the bytes given.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/mpeg_decoder.h"
#include "host/mpeg_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto length = static_cast<std::int64_t>(size);
    MpegFrameLength(bytes);
    if (TagLengthAt(bytes.substr(0, kTagStartSeen), length) > length)
        __builtin_trap();
    const std::int64_t tags = TagsAtTheEnd(
        [&](std::int64_t offset, std::int64_t count) {
            if (offset < 0 || count < 0 || offset + count > length)
                __builtin_trap();
            return bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
        },
        length);
    if (tags < 0 || tags > length)
        __builtin_trap();

    const int descriptor = memfd_create("mp3", MFD_CLOEXEC);
    if (descriptor < 0 || write(descriptor, data, size) != static_cast<ssize_t>(size)) {
        if (descriptor >= 0)
            close(descriptor);
        return 0;
    }
    try {
        MpegDecoder decoder(descriptor, "fuzz.mp3");
        std::vector<float> samples(4096 * static_cast<std::size_t>(decoder.Channels()));
        std::int64_t frames = 0;
        for (int got; (got = decoder.Read(samples.data(), 4096)) > 0;)
            frames += got;
        decoder.LeftOut(frames);
    } catch (const HostError&) {
    }
    return 0;
}
