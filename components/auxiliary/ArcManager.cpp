/*
 * Gives the day archive an 8-byte record of three unsigned channels and turns its reads into
 * calibrated values. At static start it registers the published properties: base ones from the
 * shared list, WrCh0 as a Word, and a factor and an offset per channel. SetData and GetData pass
 * straight to the base record calls. GetCalcedData reads through GetData, then ReCalcData scales
 * the channels.
 */
#include "components/auxiliary/ArcManager.h"

namespace {

// In order: a record size matching TArcRecord, a two-day minimum, unsigned channels, no low-space
// warning, then the texts for a too small archive, a size out of range and a failed create.
const TDayArchiveFormat ArcFormat = {
    8,      // record size
    2,      // smallest archive
    false,  // channels unsigned
    false,  // no low-space warning
    "Не допускается создание архива менее чем на 2 дня.",
    "Допустимый диапазон от 2 до 366 дней.",
    "TArcManager : Ошибка",
};

}  // namespace

const bool TArcManager::propertiesRegistered_ = [] {
    using A = TArcManager;
    PTypeInfo number = TypeInfoOf(tkFloat, "Double");
    std::vector<TPropInfo> props =
        sharedProperties({"Active", "FileName", "ArcSize", "FlushInterval", "TotalUsed", "TotalFree", "FirstDay",
                          "LastDay", "ReadCursor", "WriteCursor", "WriteCounter"});
    // Registered here between the base's lists so the property order stays as listed.
    props.push_back(MakeProperty<A>("WrCh0", TypeInfoOf(tkInteger, "Word"), &A::WrCh0, &A::SetWrCh0, 0));
    for (TPropInfo& p : sharedProperties({"WrCh1", "WrCh2", "Writed", "RdCh0", "RdCh1", "RdCh2", "RdStatus"}))
        props.push_back(std::move(p));
    props.insert(props.end(), {MakeProperty<A>("rK1", number, &A::rK1, &A::SetrK1),
                               MakeProperty<A>("rK2", number, &A::rK2, &A::SetrK2),
                               MakeProperty<A>("rK3", number, &A::rK3, &A::SetrK3),
                               MakeProperty<A>("rC1", number, &A::rC1, &A::SetrC1),
                               MakeProperty<A>("rC2", number, &A::rC2, &A::SetrC2),
                               MakeProperty<A>("rC3", number, &A::rC3, &A::SetrC3)});
    RegisterPublishedProperties(A::StaticClass(), std::move(props));
    return true;
}();

TArcManager::TArcManager(TComponent* owner) : TDayArchive(owner, ArcFormat) {}

bool TArcManager::SetData(TDateTime t, const TArcRecord* rec) { return setData(t, rec); }
bool TArcManager::GetData(TDateTime t, TArcRecord* rec) { return getData(t, rec); }

bool TArcManager::GetCalcedData(TDateTime t, TCalcedArcRecord* out) {
    if (!out) return false;
    TArcRecord rec;
    bool ok = GetData(t, &rec);
    if (ok) ReCalcData(out, &rec);
    else *out = TCalcedArcRecord();
    return ok;
}

void TArcManager::ReCalcData(TCalcedArcRecord* out, const TArcRecord* in) const {
    if (!out || !in) return;
    out->Valid = in->Written != 0;
    // For example, channel 100 with factor 0.5 and offset 2 gives 52; an unwritten record gives 0
    // whatever the offset.
    for (int i = 0; i < 3; ++i) out->Value[i] = out->Valid ? in->Channel[i] * k_[i] + c_[i] : 0.0;
}
