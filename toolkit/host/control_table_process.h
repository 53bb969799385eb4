#pragma once

// What every process does alike with its control table: control updates, value texts and text
// entry come from the table, and so do the slider mappings that tests and views call. A plug-in's
// process class derives from ControlTableProcess<itself> (or MeteredProcess<itself>) and gives a
// static Controls(); it overrides an operation only for what its own controls add.
//
// Threads, for every process: RenderAudio runs on the host's audio thread and ProcessAudio on its
// offline thread; every other operation on its user-interface thread, which alone reads and writes
// the process's parameter record.

#include <cstdint>
#include <initializer_list>

#include "platform/library/effect_process.h"
#include "toolkit/host/control_table.h"
#include "toolkit/host/process_meters.h"

template <class Process>
class ControlTableProcess : public virtual CEffectProcess {
public:
    void UpdateControlValue(std::int32_t index) override { Process::Controls().Update(Self(), index); }
    std::int32_t GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                std::int32_t length) override
    {
        return Process::Controls().ValueString(Self(), index, value, text, length);
    }
    std::int32_t SetValueFromString(std::int32_t index, std::int32_t* value, const char* text) override
    {
        return Process::Controls().ValueFromString(Self(), index, value, text);
    }

    // A slider's normalised value v to its display value, and back; an index without a mapping
    // returns its argument.
    static double NormalizedToDisplay(std::int32_t index, float v) { return Process::Controls().NormalizedToDisplay(index, v); }
    static double DisplayToNormalized(std::int32_t index, float x) { return Process::Controls().DisplayToNormalized(index, x); }

private:
    Process& Self() { return static_cast<Process&>(*this); }
};

// A process with host meters and editor meter views (LISPA, KORDE): the views are found at every
// attach and detach and refreshed from every idle call, also with what the offline render's polls
// found; the process answers GetMeterValues. Its engine (Process::GetEngine()) runs at the host's
// rate and is cleared by the host's reset.
template <class Process>
class MeteredProcess : public ControlTableProcess<Process> {
public:
    // The engine first: a rate it cannot take throws before the library stores it.
    std::int32_t SetSampleRate(std::int32_t rate) override
    {
        Self().GetEngine().SetSampleRate(static_cast<double>(rate));
        return this->CProcess::SetSampleRate(rate);
    }
    std::int32_t OnReset(bool reset) override
    {
        if (reset)
            Self().GetEngine().Reset();
        return this->CProcess::OnReset(reset);
    }

    // User-interface thread: at most once per 2 ticks, polls the meter list; hands the values of
    // the newest poll, its own or the offline thread's, to the editor's meter views.
    virtual void UpdateMeters() { meters.Refresh(*this); }
    // Offline thread, after each AudioSuite buffer: polls as UpdateMeters does, so that the
    // host's meters follow the render; the views, which only the user-interface thread touches,
    // get the values at the next idle call.
    void PollMetersOffline() { meters.Poll(*this); }

    void Idle() override
    {
        this->CProcess::Idle();
        UpdateMeters();
    }
    void AttachView(std::int32_t attach) override
    {
        this->CProcess::AttachView(attach);
        meters.FindViews(*this);
    }
    // Clears the clip flag whatever the argument.
    void ClearClipFlag(bool) override { this->SetClipFlag(false); }

protected:
    // The editor's view IDs, one per host meter, in meter order.
    explicit MeteredProcess(std::initializer_list<std::uint32_t> viewIds) : meters(viewIds) {}

    ProcessMeters meters;

private:
    Process& Self() { return static_cast<Process&>(*this); }
};
