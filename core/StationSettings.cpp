#include "core/StationSettings.h"

#include "core/Kvcrypt.h"
#include "rtl/IniFiles.h"
#include "rtl/IniText.h"

#include <cstdint>

const char* const StationColorKeys[8] = {"Concentrat", "PromProduct",  "Poroda",    "Coal",
                                         "Water",      "SourceSludge", "Discharge", "Supply"};

AnsiString StationTextFault(const AnsiString& field, const AnsiString& text) {
    const AnsiString fault = IniPlainTextFault(text);
    if (fault.IsEmpty()) return fault;
    return field + " " + fault + ", а такой текст не сохранится в файле настроек.";
}

AnsiString ColorToIniText(TColor color) {
    return "0x" + IntToHex(static_cast<long long>(static_cast<std::uint32_t>(color)), 8);
}

bool ReadStationColors(TCustomIniFile* ini, const AnsiString& section, TColor* colors) {
    for (int i = 0; i < 8; ++i) {
        const AnsiString text = ini->ReadString(section, StationColorKeys[i], ColorToIniText(colors[i]));
        int value = 0;
        // A value that is no number stops the walk: the colours before it are taken, the rest stay.
        if (!TryStrToInt(text, value)) return false;
        colors[i] = value;
    }
    return true;
}

void ReadStationSettings(TCustomIniFile* ini, TStationSettings& s) {
    s.FirstChangeStart = ini->ReadInteger("main", "FirstChangeStart", s.FirstChangeStart);
    s.DateIncrement = ini->ReadInteger("main", "DateIncrement", s.DateIncrement);
    s.ShutdownOnExit = ini->ReadBool("main", "ShutdownOnExit", s.ShutdownOnExit);
    s.LanClientMode = ini->ReadBool("main", "LanClientMode", s.LanClientMode);
    s.MIN_RVF = ini->ReadFloat("main", "MIN_RVF", s.MIN_RVF);
    s.UserName = ini->ReadString("MySQL", "Login", s.UserName);
    s.HostName = ini->ReadString("MySQL", "Comp", s.HostName);
    s.SavePassword = ini->ReadBool("MySQL", "SavePassword", s.SavePassword);
    if (s.SavePassword) {
        // An empty key keeps the password there is; a text that is no scrambled password is a value
        // that cannot be read and leaves it as it was too.
        const AnsiString stored = ini->ReadString("MySQL", "Password", "");
        if (!stored.IsEmpty()) {
            const AnsiString password = UnscrambleText(stored);
            if (!password.IsEmpty()) s.Password = password;
        }
    }

    ReadStationColors(ini, "OnColors", s.OnColors);
    ReadStationColors(ini, "OffColors", s.OffColors);

    s.PufMasterFlag = ini->ReadBool("PUF", "PUF_master_flag", s.PufMasterFlag);
    s.PufComPort = ini->ReadString("PUF", "PUF_COM_port", s.PufComPort);
    s.PufComSpeed = ini->ReadInteger("PUF", "PUF_COM_speed", s.PufComSpeed);
    s.PufLanEnabled = ini->ReadBool("PUF", "PUF_Link_enable_LAN", s.PufLanEnabled);
    s.PufIP = ini->ReadString("PUF", "PUF_Link_IP", s.PufIP);
    s.V120ComPort = ini->ReadString("V120", "COM_port", s.V120ComPort);
    // The Vision section keeps its baud rate under the PUF key's name; stored files rely on it.
    s.V120ComSpeed = ini->ReadInteger("V120", "PUF_COM_speed", s.V120ComSpeed);
    s.PKN_UnitID = ini->ReadInteger("V120", "PKN_UnitID", s.PKN_UnitID);
    s.PUG_UnitID = ini->ReadInteger("V120", "PUG_UnitID", s.PUG_UnitID);
}
