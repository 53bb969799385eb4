/*
 * Converts between BroadcastExtension and libsndfile's broadcast struct, sized for 16 KiB of
 * coding history, through sf_command's get and set broadcast-info commands. Fixed text fields are
 * read up to their first zero byte or their full size. They are written by copying at most their
 * size into a value-initialized, so zeroed, heap struct. The read side copies every field out; the
 * write side fills every field and passes libsndfile a size that covers only the history actually
 * used.
 */
#include "host/broadcast_extension.h"

#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// libsndfile keeps a coding history of up to 16 KiB; the size it is handed must stay below that.
using Extension = SF_BROADCAST_INFO_VAR(16 * 1024);

template <std::size_t N>
std::string Text(const char (&field)[N])
{
    // strnlen stops at N, so a field filled without a terminating zero is still read within
    // bounds.
    return std::string(field, strnlen(field, N));
}

// Fixed fields need no terminating zero: a text of the field's whole size fills it.
template <std::size_t N>
void SetText(char (&field)[N], const std::string& text)
{
    // A text longer than N is cut to N bytes; shorter texts leave the struct's zeros after them.
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

}  // namespace

std::optional<BroadcastExtension> ReadBroadcastExtension(SNDFILE* file)
{
    // make_unique value-initializes the struct, so every field starts at zero.
    const auto info = std::make_unique<Extension>();
    if (sf_command(file, SFC_GET_BROADCAST_INFO, info.get(), sizeof(Extension)) != SF_TRUE)
        return std::nullopt;
    BroadcastExtension extension;
    extension.description = Text(info->description);
    extension.originator = Text(info->originator);
    extension.originatorReference = Text(info->originator_reference);
    extension.originationDate = Text(info->origination_date);
    extension.originationTime = Text(info->origination_time);
    // The 64-bit sample position is stored as two 32-bit halves, with the high half shifted up by
    // 32.
    extension.timeReference = std::uint64_t{info->time_reference_high} << 32 | info->time_reference_low;
    extension.version = info->version;
    std::memcpy(extension.umid.data(), info->umid, extension.umid.size());
    extension.loudness = {info->loudness_value, info->loudness_range, info->max_true_peak_level,
                          info->max_momentary_loudness, info->max_shortterm_loudness};
    // The size the file gives is capped at the array's size, so strnlen never reads past it.
    const std::size_t history = std::min<std::size_t>(info->coding_history_size, sizeof info->coding_history);
    extension.codingHistory = std::string(info->coding_history, strnlen(info->coding_history, history));
    return extension;
}

bool WriteBroadcastExtension(SNDFILE* file, const BroadcastExtension& extension)
{
    const auto info = std::make_unique<Extension>();
    SetText(info->description, extension.description);
    SetText(info->originator, extension.originator);
    SetText(info->originator_reference, extension.originatorReference);
    SetText(info->origination_date, extension.originationDate);
    SetText(info->origination_time, extension.originationTime);
    info->time_reference_low = static_cast<std::uint32_t>(extension.timeReference);
    info->time_reference_high = static_cast<std::uint32_t>(extension.timeReference >> 32);
    info->version = static_cast<short>(extension.version);
    std::memcpy(info->umid, extension.umid.data(), extension.umid.size());
    info->loudness_value = extension.loudness[0];
    info->loudness_range = extension.loudness[1];
    info->max_true_peak_level = extension.loudness[2];
    info->max_momentary_loudness = extension.loudness[3];
    info->max_shortterm_loudness = extension.loudness[4];
    // At least one byte is kept for the terminating zero that the zeroed struct supplies.
    const std::size_t history = std::min(extension.codingHistory.size(), sizeof info->coding_history - 1);
    std::memcpy(info->coding_history, extension.codingHistory.data(), history);
    info->coding_history_size = static_cast<std::uint32_t>(history);
    // The size passed covers the fixed fields, the history and its zero: a 100-byte history passes
    // the offset plus 101.
    return sf_command(file, SFC_SET_BROADCAST_INFO, info.get(),
                      static_cast<int>(offsetof(Extension, coding_history) + history + 1)) == SF_TRUE;
}
