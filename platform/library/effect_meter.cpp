/*
 * Converts between gain and decibels and keeps a process's meter list, whose ReadMeters lets
 * several readers share one poll of the process. Meters are added and the arrays sized once during
 * set-up; afterwards each read either hands out the held values or asks the process for fresh ones
 * and keeps them as the new held values. An atomic flag keeps a second, concurrent reader away
 * from the fresh arrays.
 */
#include "platform/library/effect_meter.h"

#include <algorithm>
#include <cmath>

#include "platform/library/effect_process.h"
#include "platform/toolbox/toolbox.h"

double GainToDB(double gain)
{
    constexpr double kFloor = -144.0;
    // The negated test sends NaN to the floor as well. Example: gain 0.5 gives about -6.02 dB;
    // gain 1e-9 gives -180, clamped to -144.
    if (!(gain > 0.0))
        return kFloor;
    return std::max(20.0 * std::log10(gain), kFloor);
}

double DBToGain(double dB)
{
    return std::pow(10.0, dB / 20.0);
}

EffectMeter::EffectMeter(const char* meterName, std::int32_t meterKind, std::int32_t reservedValue)
    : name(meterName != nullptr ? meterName : ""), kind(meterKind), reserved(reservedValue)
{
}

void EffectMeterList::Add(EffectMeter* meter)
{
    std::unique_ptr<EffectMeter> owned(meter);
    if (owned)
        meters.push_back(std::move(owned));
}

void EffectMeterList::CreateArrays()
{
    const std::size_t n = meters.size();
    // Every read indexes these arrays by each meter's position, so CreateArrays must follow the
    // last Add.
    heldValues = std::make_unique<std::atomic<std::int32_t>[]>(n);
    heldClips = std::make_unique<std::atomic<char>[]>(n);
    freshValues = std::make_unique<std::int32_t[]>(n);
    freshClips = std::make_unique<char[]>(n);
}

void EffectMeterList::CopyHeld(std::int32_t* values, char* clips) const
{
    if (values == nullptr || clips == nullptr)
        return;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        values[i] = heldValues[i].load(std::memory_order_relaxed);
        clips[i] = heldClips[i].load(std::memory_order_relaxed);
    }
}

void EffectMeterList::ReadMeters(CEffectProcess& process, Reader reader, std::int32_t* values, char* clips)
{
    // Before CreateArrays, a read neither asks the process nor writes the output arrays.
    if (meters.empty() || !heldValues)
        return;
    // A reader that loses the flag race gets the held copy and leaves lastReader unchanged.
    if (busy.test_and_set(std::memory_order_acquire)) {
        CopyHeld(values, clips);
        return;
    }

    const std::uint32_t now = TbTickCount();
    const bool reset = reader == kResetReader;
    // Unsigned difference: the clock may wrap.
    if (!reset && asked && now - lastAskTick < 2) {
        CopyHeld(values, clips);
    } else {
        const std::size_t n = meters.size();
        // Zeroing first means a meter the process leaves unwritten reads as 0 with no clip.
        std::fill_n(freshValues.get(), n, 0);
        std::fill_n(freshClips.get(), n, char{0});
        process.GetMeterValues(freshValues.get(), freshClips.get());
        // Merging keeps one reader's peak from being lost to another: the host read at tick 100
        // and held 900; the process reads at tick 102, fresh 400, and gets 900.
        const bool otherReaderInBetween = asked && lastReader != reader;
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t value = freshValues[i];
            char clip = freshClips[i];
            if (otherReaderInBetween) {
                value = std::max(value, heldValues[i].load(std::memory_order_relaxed));
                clip = static_cast<char>(clip != 0 || heldClips[i].load(std::memory_order_relaxed) != 0);
            }
            if (values != nullptr && clips != nullptr) {
                values[i] = value;
                clips[i] = clip;
            }
            // The held arrays take the unmerged fresh readings, so a merged peak is handed out
            // only once.
            heldValues[i].store(reset ? 0 : freshValues[i], std::memory_order_relaxed);
            heldClips[i].store(reset ? char{0} : freshClips[i], std::memory_order_relaxed);
        }
        asked = true;
        lastAskTick = now;
    }
    lastReader = reader;
    busy.clear(std::memory_order_release);
}
