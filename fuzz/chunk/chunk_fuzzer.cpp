// The settings record as outside input: parse, lookup, apply to a process and compare.
//
// The first byte chooses how the rest becomes a record, so that the fuzzer reaches the entries
// as well as the header checks:
//   0  the bytes are the whole record;
//   1  the bytes are the payload after the marker, under a header whose size field is right;
//   2  the next 4 bytes are the size field, the rest the payload (a size field that lies).
// Every record lives in a heap block of exactly its size, so any read past it is caught.
//
// After applying, the process's own record must compare equal and its controls must hold
// values of their ranges.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/library/chunk_data_parser.h"
#include "platform/library/effect_process.h"
#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_abi.h"
#include "platform/library/plugin_control.h"

namespace {

class FuzzProcess : public virtual CEffectProcess {
public:
    FuzzProcess() : type(FourCharCode("tsRT"), FourCharCode("OTst"), 0, 1) { Initialize(&type); }

    void CreateControls() override
    {
        AddControl(new CPluginControl_Linear(FourCharCode("sld1"), "A", 0.0, 1.0, 0.016, 0.5, true,
                                             kFirstUnitPrefix, kLastUnitPrefix, 1));
        AddControl(new CPluginControl_Linear(FourCharCode("dcbl"), "B", -50.0, 0.0, 1.0, 0.0, true,
                                             kFirstUnitPrefix, kLastUnitPrefix, 1));
        AddControl(new CPluginControl_List(FourCharCode("gmdl"), "C", {"a", "b", "c", "d"}, 1, true));
        AddControl(new CPluginControl_OnOff(FourCharCode("but2"), "D", 0, true, nullptr, nullptr));
        AddControl(new CPluginControl_OnOff(FourCharCode("bypa"), "E", 0, true, nullptr, nullptr));
        SetMasterBypassControl(5);
    }

private:
    CEffectTypeRTAS type;
};

std::unique_ptr<unsigned char[]> Exact(const std::vector<unsigned char>& bytes)
{
    auto block = std::make_unique<unsigned char[]>(bytes.size() + (bytes.empty() ? 1 : 0));
    // An empty vector's data() may be null, which memcpy may not be given even for no bytes.
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
}

std::vector<unsigned char> RecordOf(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return {};
    const std::uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0)
        return {data, data + size};
    std::vector<unsigned char> record(ChunkDataParser::kHeaderSize, 0);
    std::uint32_t sizeField;
    if (mode == 1) {
        record.insert(record.end(), {1, 1, 1, 1});
        sizeField = static_cast<std::uint32_t>(ChunkDataParser::kHeaderSize + 4 + size);
    } else {
        if (size < 4)
            return {};
        std::memcpy(&sizeField, data, 4);
        data += 4;
        size -= 4;
    }
    for (int i = 0; i < 4; ++i)
        record[static_cast<std::size_t>(i)] = static_cast<unsigned char>(sizeField >> (8 * i));
    record.insert(record.end(), data, data + size);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> bytes = RecordOf(data, size);
    const auto record = Exact(bytes);
    constexpr std::uint32_t kSettings = ORMA_SETTINGS_CHUNK_ID;

    ChunkDataParser parser;
    parser.Parse(record.get(), bytes.size());
    for (const ChunkDataParser::Entry& entry : parser.GetEntries()) {
        if (parser.Find(entry.name) == nullptr)
            __builtin_trap();
    }

    FuzzProcess process;
    bool equal = false;
    process.CompareActiveChunk(kSettings, record.get(), bytes.size(), &equal);
    process.SetChunk(kSettings, record.get(), bytes.size());

    for (std::int32_t index = 1; index <= process.GetNumControls(); ++index) {
        if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(process.GetControl(index))) {
            const std::int32_t item = discrete->GetValueIndex();
            if (item < discrete->GetMinIndex() || item > discrete->GetMaxIndex())
                __builtin_trap();
        }
    }
    if (process.GetControl(5)->GetValue() != process.GetControl(5)->GetDefaultValue())
        __builtin_trap(); // the master bypass is never restored

    std::int32_t ownSize = 0;
    process.GetChunkSize(kSettings, &ownSize);
    std::vector<unsigned char> own(static_cast<std::size_t>(ownSize));
    if (process.GetChunk(kSettings, own.data(), own.size()) != 0)
        __builtin_trap();
    process.CompareActiveChunk(kSettings, own.data(), own.size(), &equal);
    if (!equal)
        __builtin_trap();
    return 0;
}
