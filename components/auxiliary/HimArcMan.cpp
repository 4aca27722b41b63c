/*
 * Gives THimArcManager the day-archive format of 18-byte records with signed channels, at least
 * seven days and a low-space warning, and passes its typed records straight to the base's byte
 * copy.
 */
#include "components/auxiliary/HimArcMan.h"

namespace {

const TDayArchiveFormat HimFormat = {
    18,    // record size
    7,     // smallest archive
    true,  // channels signed
    true,  // warns when creating leaves little free space
    "Не допускается создание архива менее чем на 7 дней.",
    "Допустимый диапазон от 7 до 366 дней.",
    "THimArcManager : Ошибка",
};

}  // namespace

const bool THimArcManager::propertiesRegistered_ = [] {
    using H = THimArcManager;
    std::vector<TPropInfo> props =
        sharedProperties({"Active", "FileName", "ArcSize", "TotalUsed", "TotalFree", "FirstDay", "LastDay",
                          "ReadCursor", "WriteCursor", "FlushInterval", "WriteCounter"});
    // Published here, between WriteCounter and the shared WrCh1, so the published order puts
    // channel 0 first; it is stored only when not 0.
    props.push_back(MakeProperty<H>("WrCh0", TypeInfoOf(tkInteger, "Integer"), &H::WrCh0, &H::SetWrCh0, 0));
    for (TPropInfo& p : sharedProperties({"WrCh1", "WrCh2", "Writed", "RdCh0", "RdCh1", "RdCh2", "RdStatus"}))
        props.push_back(std::move(p));
    RegisterPublishedProperties(H::StaticClass(), std::move(props));
    return true;
}();

THimArcManager::THimArcManager(TComponent* owner) : TDayArchive(owner, HimFormat) {}

// THimArcRecord is asserted to be 18 bytes, matching HimFormat's record size, so the base copies
// the record whole.
bool THimArcManager::SetData(TDateTime t, const THimArcRecord* rec) { return setData(t, rec); }
bool THimArcManager::GetData(TDateTime t, THimArcRecord* rec) { return getData(t, rec); }
