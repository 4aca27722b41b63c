#include "app/Config.h"

#include "app/Main.h"
#include "core/Global.h"
#include "core/Kvcrypt.h"
#include "core/StationSettings.h"
#include "gui/DBLogDlg.h"
#include "gui/WinApi.h"
#include "links/PufLogInHandFile.h"
#include "rtl/IniFiles.h"

bool ReadColorSet(TFormMain* form, TColor* colors, TCustomIniFile* ini, const AnsiString& section) {
    (void)form;
    return ReadStationColors(ini, section, colors);
}

bool WriteColorSet(TFormMain* form, const TColor* colors, TCustomIniFile* ini, const AnsiString& section) {
    (void)form;
    for (int i = 0; i < 8; ++i) ini->WriteString(section, StationColorKeys[i], ColorToIniText(colors[i]));
    return true;
}

void SetConnectionParam(TFormMain* form, const AnsiString& key, const AnsiString& value, TSQLConnection* connection) {
    TSQLConnection* conn = connection ? connection : form->SQLConnection1;
    TStrings* params = conn->Params();
    const AnsiString line = key + "=" + value;
    // The name before "=" must be the key itself: a key that merely occurs inside another line
    // ("Name" in "DriverName=...", "Password" in a user name) must not replace that line.
    for (int i = 0; i < params->Count(); ++i) {
        if (SameText(params->Names(i), key)) {
            params->Put(i, line);
            return;
        }
    }
    params->Add(line);
}

namespace {

// The one list of which window field (or station global) each setting is: into the record (the
// window's current values, which the file's missing keys and unreadable values leave as they are) or
// back into the window.
enum class TCopy { ToSettings, ToWindow };
void Exchange(TFormMain* form, TStationSettings& s, TCopy direction) {
    auto pair = [direction](auto& field, auto& setting) {
        if (direction == TCopy::ToSettings)
            setting = field;
        else
            field = setting;
    };
    pair(FirstChangeStart, s.FirstChangeStart);
    pair(DateIncrement, s.DateIncrement);
    pair(ShutdownOnExit, s.ShutdownOnExit);
    pair(form->LanClientMode, s.LanClientMode);
    pair(form->MIN_RVF, s.MIN_RVF);
    pair(form->UserName, s.UserName);
    pair(form->HostName, s.HostName);
    pair(form->SavePassword, s.SavePassword);
    pair(form->Password, s.Password);
    for (int i = 0; i < 8; ++i) {
        pair(form->OnColors[i], s.OnColors[i]);
        pair(form->OffColors[i], s.OffColors[i]);
    }
    TCriticalSectionLock lock(form->SharedTextLock);
    pair(form->StateFlags[6], s.PufMasterFlag);
    pair(form->PufComPort, s.PufComPort);
    pair(form->PufComSpeed, s.PufComSpeed);
    pair(form->PufLanEnabled, s.PufLanEnabled);
    pair(form->PufIP, s.PufIP);
    pair(form->V120ComPort, s.V120ComPort);
    pair(form->V120ComSpeed, s.V120ComSpeed);
    pair(form->PKN_UnitID, s.PKN_UnitID);
    pair(form->PUG_UnitID, s.PUG_UnitID);
}

}  // namespace

void LoadSettings(TFormMain* form) {
    TStationSettings settings;
    Exchange(form, settings, TCopy::ToSettings);
    {
        TIniFile ini(form->IniFileName);
        ReadStationSettings(&ini, settings);
        // The flotation journal's record in hand belongs to the link thread's state, not the
        // station's settings: it is read here and handed over under its own lock.
        const TPufLogInHand hand = ReadPufLogInHand(ini);
        {
            TCriticalSectionLock lock(form->PufLogInHandLock);
            form->PufLogInHand = hand;
        }
    }
    Exchange(form, settings, TCopy::ToWindow);
    // Without a stored password the login is asked for; Cancel leaves both as they were, and either
    // way the connections try what there is. A user name the file could not keep as typed is refused
    // and the dialog comes again with what was typed, so the exit's save can never fail on it; the name
    // the file gives (one it keeps in quotes too) is taken as it is, since the save keeps its line.
    if (!form->SavePassword) {
        const AnsiString stored = form->UserName;
        AnsiString user = stored, password = form->Password;
        while (LoginDialog("Vestra", user, password)) {
            const AnsiString fault = user == stored ? AnsiString() : StationTextFault("Имя пользователя", user);
            if (fault.IsEmpty()) {
                form->UserName = user;
                form->Password = password;
                break;
            }
            MessageBox(nullptr, fault, "Ошибка", MB_OK | MB_ICONERROR);
        }
    }

    SetConnectionParam(form, "HostName", form->HostName);
    SetConnectionParam(form, "User_Name", form->UserName);
    SetConnectionParam(form, "Password", form->Password);
    // From here on the four connections reach the same server, database, user and password.
    for (TSQLConnection* c : {form->SQLConnectionUser, form->SQLConnectionPUF_Link, form->SQLConnectionV120_Link})
        c->Params()->Assign(form->SQLConnection1->Params());
}

TStationSettings StationSettingsOf(TFormMain* form) {
    TStationSettings settings;
    Exchange(form, settings, TCopy::ToSettings);
    return settings;
}

void SaveSettings(TFormMain* form) {
    // Every key in memory first, then the file replaced once: a value refused on the way, or a write that
    // fails, leaves the file as it was, not with some keys new and the rest old.
    TMemIniFile ini(form->IniFileName);
    // A text the file already gives as it is keeps its line: one kept there in quotes (blanks at an end,
    // quotes of its own) would come back otherwise once written plain. Any other is written as it is; the
    // dialogs refuse a typed text that would not come back (StationTextFault).
    auto writeText = [&ini](const char* section, const char* key, const AnsiString& value) {
        if (ini.ValueExists(section, key) && ini.ReadString(section, key, "") == value) return;
        ini.WriteString(section, key, value);
    };
    ini.WriteBool("main", "ShutdownOnExit", ShutdownOnExit);
    ini.WriteBool("main", "LanClientMode", form->LanClientMode);
    ini.WriteInteger("main", "FirstChangeStart", FirstChangeStart);
    ini.WriteInteger("main", "DateIncrement", DateIncrement);
    ini.WriteFloat("main", "MIN_RVF", form->MIN_RVF);
    writeText("MySQL", "Login", form->UserName);
    writeText("MySQL", "Comp", form->HostName);
    ini.WriteBool("MySQL", "SavePassword", form->SavePassword);
    if (form->SavePassword) {
        // With no password to save, the stored one stays as it is.
        if (!form->Password.IsEmpty()) ini.WriteString("MySQL", "Password", ScrambleText(form->Password));
    } else {
        ini.WriteString("MySQL", "Password", "");
    }

    WriteColorSet(form, form->OnColors, &ini, "OnColors");
    WriteColorSet(form, form->OffColors, &ini, "OffColors");

    TCriticalSectionLock lock(form->SharedTextLock);
    ini.WriteBool("PUF", "PUF_master_flag", form->StateFlags[6]);
    writeText("PUF", "PUF_COM_port", form->PufComPort);
    ini.WriteInteger("PUF", "PUF_COM_speed", form->PufComSpeed);
    ini.WriteBool("PUF", "PUF_Link_enable_LAN", form->PufLanEnabled);
    writeText("PUF", "PUF_Link_IP", form->PufIP);
    writeText("V120", "COM_port", form->V120ComPort);
    ini.WriteInteger("V120", "PUF_COM_speed", form->V120ComSpeed);
    ini.WriteInteger("V120", "PKN_UnitID", form->PKN_UnitID);
    ini.WriteInteger("V120", "PUG_UnitID", form->PUG_UnitID);
    ini.UpdateFile();
}

void SavePufLogInHand(TFormMain* form) {
    TPufLogInHand hand;
    {
        TCriticalSectionLock lock(form->PufLogInHandLock);
        hand = form->PufLogInHand;
    }
    WritePufLogInHand(form->IniFileName, hand);
}
