#pragma once

// libsndfile's virtual I/O over an object of ours that it reads from: the object's Length, Seek,
// Read and Position, which may stay private if it befriends this function.

#include <sndfile.h>

template <class Source>
SF_VIRTUAL_IO& ReadingCalls()
{
    static SF_VIRTUAL_IO calls{
        [](void* self) -> sf_count_t { return static_cast<Source*>(self)->Length(); },
        [](sf_count_t offset, int whence, void* self) -> sf_count_t {
            return static_cast<Source*>(self)->Seek(offset, whence);
        },
        [](void* bytes, sf_count_t count, void* self) -> sf_count_t {
            return static_cast<Source*>(self)->Read(static_cast<char*>(bytes), count);
        },
        nullptr,
        [](void* self) -> sf_count_t { return static_cast<Source*>(self)->Position(); }};
    return calls;
}
