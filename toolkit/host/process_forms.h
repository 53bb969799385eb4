#pragma once

// The offline (AudioSuite) and real-time (RTAS) forms of a process whose engine runs behind the
// rate adapter. A form is its plug-in's process class with the library's form part added; the
// plug-in keeps each form as a class of its own, named as its group's factories know it:
//
//     class CVMorphProcessAS : public OfflineProcessForm<CVMorphProcessAS, CVMorphProcess> {};
//     class CVMorphProcessRTAS : public RealTimeProcessForm<CVMorphProcessRTAS, CVMorphProcess> {};
//
// `Process` offers GetEngine() (the engine, a Downsample_DSP) and a `blockSize` the forms can read.
// The plug-in's process source instantiates both forms, and its header declares them extern, so
// that the renders are compiled once, with the process:
//
//     extern template class OfflineProcessForm<CVMorphProcessAS, CVMorphProcess>;   // header
//     template class OfflineProcessForm<CVMorphProcessAS, CVMorphProcess>;          // source
//
// Threads: Create on the user-interface thread; ProcessAudio on the host's offline thread,
// RenderAudio on its audio thread.

#include <cstdint>
#include <new>

#include "platform/library/effect_process.h"
#include "toolkit/host/process_renders.h"

template <class Form, class Process>
class OfflineProcessForm : public Process, public CEffectProcessAS {
public:
    // The AudioSuite types' factory: the new form's CEffectProcess part, null without memory.
    static CEffectProcess* Create();
    // Offline thread: the connection records through the engine (its stereo flags set from the
    // pairs found); with the bypass state on, inputs copied unchanged. Returns the count used.
    std::int32_t ProcessAudio(bool bypassed) noexcept override;
};

template <class Form, class Process>
class RealTimeProcessForm : public Process, public CEffectProcessRTAS {
public:
    // The real-time types' factory: the new form's CEffectProcess part, null without memory.
    static CEffectProcess* Create();
    // Audio thread: one host block in chunks of at most the block size. A block of a type with
    // one input and two outputs has one valid input pointer: its second is never advanced, and
    // the engine reads only the first.
    void RenderAudio(float** inputs, float** outputs, std::int32_t count) noexcept override;
};

template <class Form, class Process>
CEffectProcess* OfflineProcessForm<Form, Process>::Create()
{
    return new (std::nothrow) Form;
}

template <class Form, class Process>
std::int32_t OfflineProcessForm<Form, Process>::ProcessAudio(bool bypassed) noexcept
{
    return RenderOfflineInChunks(*this, this->GetEngine(), bypassed, this->blockSize);
}

template <class Form, class Process>
CEffectProcess* RealTimeProcessForm<Form, Process>::Create()
{
    return new (std::nothrow) Form;
}

template <class Form, class Process>
void RealTimeProcessForm<Form, Process>::RenderAudio(float** inputs, float** outputs, std::int32_t count) noexcept
{
    ProcessInChunks(this->GetEngine(), inputs, outputs, count, this->blockSize, this->GetNumInputChannels() == 2,
                    this->GetNumOutputChannels() == 2);
}
