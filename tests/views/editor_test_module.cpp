// editor_test_module.dpm: the tests' editor (editor_test_process.h) as a real module, one
// real-time mono type 'edRT' of product 'OEdt' that passes its input through.

#include <algorithm>
#include <memory>
#include <new>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "tests/views/editor_test_process.h"
#include "toolkit/host/group_scaffolding.h"

namespace {

class CEditorTestGroup : public CEffectGroup {
public:
    CEditorTestGroup();
    ~CEditorTestGroup() override;
    void Initialize() override;
    void CreateEffectTypes() override;
};

// The factory uses nothrow new, so a failed allocation returns null instead of throwing.
class CEditorTestProcessRTAS : public CEditorTestProcess, public CEffectProcessRTAS {
public:
    static CEffectProcess* Create() { return new (std::nothrow) CEditorTestProcessRTAS; }

    void RenderAudio(float** inputs, float** outputs, std::int32_t count) override
    {
        // Copies count samples from the first input channel to the first output channel; no other
        // channel is touched.
        std::copy_n(inputs[0], count, outputs[0]);
    }
};

} // namespace

ORMA_PLUGIN_GROUP(CEditorTestGroup, "ORMA Editor Test\nEdTest")
ORMA_MODULE_GROUP(CEditorTestGroup)

void CEditorTestGroup::Initialize()
{
    // The base set-up runs first, so the editor's kinds are registered after the standard creators
    // it installs.
    CDSPProcessGroup::Initialize();
    RegisterEditorTestViewKinds();
}

void CEditorTestGroup::CreateEffectTypes()
{
    auto type = std::make_unique<CEffectTypeRTAS>(FourCharCode("edRT"), FourCharCode("OEdt"), 0, 1);
    type->SetName("Editor Test\nEdTst");
    type->SetStemFormats(0, 0, 0);
    type->SetProcessFactory(CEditorTestProcessRTAS::Create, 0);
    // The unique_ptr owns the type until AddEffectType takes it; release() gives up ownership so
    // the type is not deleted when this scope ends.
    AddEffectType(type.release());
}
