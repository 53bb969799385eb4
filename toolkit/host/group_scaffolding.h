#pragma once

// The group factory, constructor and destructor that every plug-in shares. A plug-in declares its
// group class over CEffectGroup:
//
//     class CVMorphGroup : public CEffectGroup {
//     public:
//         CVMorphGroup();
//         ~CVMorphGroup() override;
//         void Initialize() override;          // CDSPProcessGroup::Initialize, then view kinds
//         void CreateEffectTypes() override;
//     };
//
// defines the shared constructor and destructor in one of its sources (in its namespace):
//
//     ORMA_PLUGIN_GROUP(CVMorphGroup, "ORMA LARYNE Plug-In\nORMALARYNE\nOMLARYNE\nOMLa")
//
// and the module's group factory in the module's own source, so that no plug-in library carries
// a C entry point that another plug-in's library would clash with:
//
//     ORMA_MODULE_GROUP(laryne::CVMorphGroup)
//
// Threads: the host's thread that opens and closes the module.

#include <new>

#include "platform/library/effect_group.h"
#include "platform/library/four_char_code.h"

// The maker's names and manufacturer code, the version every plug-in carries, and the gestalt
// selector every group answers with 1.
inline constexpr const char* kMakerNames = "Veltran Audio Technologies\nVeltran";
inline constexpr std::uint32_t kMakerCode = FourCharCode("Vltr");
inline constexpr std::int32_t kPlugInVersion = 1;
inline constexpr std::int32_t kGroupGestalt = 14;

// The group constructor's steps after the CEffectGroup constructor: maker names and code, the
// plug-in's names and version 1, gestalt 14. If a step throws, the half-built group's
// CEffectGroup part is destroyed as the exception leaves the constructor.
void InitializePlugInGroup(CEffectGroup& group, const char* plugInNames);

// The group's constructor and destructor.
#define ORMA_PLUGIN_GROUP(GroupClass, plugInNames)                                                  \
    GroupClass::GroupClass() { InitializePlugInGroup(*this, plugInNames); }                        \
    GroupClass::~GroupClass() = default;

// CreatePlugInGroup, which allocates one group and runs its constructor: null when there is no
// memory; an exception from the constructor frees the memory and passes on to NewPlugIn.
#define ORMA_MODULE_GROUP(GroupClass)                                                               \
    extern "C" CEffectGroup* CreatePlugInGroup() { return new (std::nothrow) GroupClass; }
