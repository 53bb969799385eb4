#pragma once

// What an MPEG audio file (MP3, and layers I and II) holds besides its frames, read from its bytes:
// the length of a frame from its header, and the tags that taggers put before, between and after
// the frames (ID3v2, ID3v1's 128-byte "TAG", APEv2, Lyrics3v2), which a decoder passes over and
// which are no damage.

#include "host/sound_layout.h"

#include <cstdint>
#include <string_view>

// The bytes of a frame whose header is the first 4 bytes of `header` (the padding byte counted);
// 0 where they are no header of a known length (a free bit rate, reserved fields, fewer bytes).
int MpegFrameLength(std::string_view header);

// The bytes that TagLengthAt looks at.
constexpr std::int64_t kTagStartSeen = 32;

// The length of the tag that `start` begins (its first kTagStartSeen bytes, fewer at the end) where
// `remaining` bytes are left from there to the end of the file or of the gap it lies in; 0 where it
// begins none, or one longer than what remains (a tag's signature that damage forged).
std::int64_t TagLengthAt(std::string_view start, std::int64_t remaining);

// The bytes of the tags at the end of a file of `length` bytes, read through `bytes`.
std::int64_t TagsAtTheEnd(const HeaderBytes& bytes, std::int64_t length);
