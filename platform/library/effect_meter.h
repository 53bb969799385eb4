#pragma once

// Host meters of a process and the list through which every reader reads them.
//
// A meter value is the level scaled to 2^31: trunc(v * 2147483648) for 0 <= v < 1, or -1 with
// the clip flag set for full scale. The process computes fresh values in
// CEffectProcess::GetMeterValues; EffectMeterList asks for them at most once per 2 ticks and
// hands every reader (host, process, clip reset) what it holds in between.
//
// Threads: readers run on the user-interface side; an offline render may poll at the same
// time. The list takes no lock: a reader that finds another one inside gets the held values.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEffectProcess;

// 20 log10(gain); 0 (or less) and anything below -144 dB give -144.
double GainToDB(double gain);
// 10^(dB / 20).
double DBToGain(double dB);

class EffectMeter {
public:
    // kind and reserved mean something to the host only; they are passed on unchanged.
    EffectMeter(const char* name, std::int32_t kind, std::int32_t reserved);

    const std::string& GetName() const { return name; }
    std::int32_t GetKind() const { return kind; }
    std::int32_t GetReserved() const { return reserved; }

private:
    std::string name;
    std::int32_t kind;
    std::int32_t reserved;
};

class EffectMeterList {
public:
    enum Reader : int { kHostReader, kProcessReader, kResetReader };

    // Set-up: appends a meter (owned); its position is its number.
    void Add(EffectMeter* meter);
    // Set-up: sizes the held and fresh arrays once, after the last Add.
    void CreateArrays();

    std::int32_t GetCount() const { return static_cast<std::int32_t>(meters.size()); }
    const EffectMeter& GetMeter(std::int32_t number) const { return *meters[static_cast<std::size_t>(number)]; }

    // Fills values and clips (GetCount() entries each; both may be null) for one reader.
    // The process is asked for fresh values only when at least 2 ticks have passed since it was
    // last asked, or for a reset read; otherwise the held values are handed out. When another
    // reader read since this one did, each meter answers the larger of the held and the fresh
    // value (signed), with either clip flag. A reset read then sets the held values and clip
    // flags to 0.
    void ReadMeters(CEffectProcess& process, Reader reader, std::int32_t* values, char* clips);

private:
    void CopyHeld(std::int32_t* values, char* clips) const;

    std::vector<std::unique_ptr<EffectMeter>> meters;
    std::unique_ptr<std::atomic<std::int32_t>[]> heldValues;
    std::unique_ptr<std::atomic<char>[]> heldClips;
    std::unique_ptr<std::int32_t[]> freshValues;
    std::unique_ptr<char[]> freshClips;
    bool asked = false;
    std::uint32_t lastAskTick = 0;
    Reader lastReader = kHostReader;
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
};
