// What a station's configuration file (<executable>.INI) holds of the station itself: the shift
// rule's two numbers, shutdown on exit, LAN-client mode, the flotation alarm threshold, the database
// login, the two colour sets of the material groups and the settings of the two controller links.
//
// ReadStationSettings is the file's reader; LoadSettings (app/Config.h) hands it the main window's
// current values and gives the window what it read. It asks nobody anything and touches nothing but
// the record it is given, so it can be run on any file.
#pragma once

#include "gui/Graphics.h"
#include "rtl/AnsiString.h"

#include <cstdint>

class TCustomIniFile;

// The values start as the caller has them: LoadSettings fills the record from the main window (the
// window's defaults, Main.h and its faces), and the reader then takes what the file holds.
struct TStationSettings {
    // section main
    int FirstChangeStart = 0;  // hour the first shift of a day starts
    int DateIncrement = 0;     // days added to a date before the shift hours
    bool ShutdownOnExit = false;
    bool LanClientMode = false;
    double MIN_RVF = 0;
    // section MySQL
    AnsiString UserName;
    AnsiString HostName;
    bool SavePassword = false;
    // The password as the connections take it (unscrambled); the file keeps it scrambled.
    AnsiString Password;
    // sections OnColors and OffColors, in the order of StationColorKeys
    TColor OnColors[8] = {};
    TColor OffColors[8] = {};
    // section PUF (the flotation controller's link)
    bool PufMasterFlag = false;  // stored and written back; nothing depends on it
    AnsiString PufComPort;
    std::int32_t PufComSpeed = 0;
    bool PufLanEnabled = false;
    AnsiString PufIP;
    // section V120 (the Vision link: belt scales and hydrosizer)
    AnsiString V120ComPort;
    std::int32_t V120ComSpeed = 0;
    std::int32_t PKN_UnitID = 0;
    std::int32_t PUG_UnitID = 0;

    bool operator==(const TStationSettings&) const = default;
};

// Reads every key of the file into settings, each with the value settings holds as its default: a
// missing key, or a value that cannot be read as the key's type, leaves that value as it was. The
// password is read only when SavePassword (as read) is set: an empty key, or a text that is no
// scrambled password, keeps the password as it was. A colour set stops at its first value that is no
// number (ReadStationColors), and the other keys are read all the same.
void ReadStationSettings(TCustomIniFile* ini, TStationSettings& settings);

// The eight keys of a colour section, in array order: concentrate, middlings, rock, run-of-mine coal,
// water, feed slurry, overflow, hydrosizer feed.
extern const char* const StationColorKeys[8];
// The eight keys of one colour section into colors[0..7], each with the current colour (in the file's
// form) as default. The walk stops at the first value that is no number: the keys before it are
// taken, that one and the rest keep their colours, and the result is false.
bool ReadStationColors(TCustomIniFile* ini, const AnsiString& section, TColor* colors);
// A colour as the file keeps it: "0x" + the colour as eight upper-case hexadecimal digits.
AnsiString ColorToIniText(TColor color);

// The operator's message when a setting the file keeps as plain text (the login and the server, the
// ports and the address) would not come back as typed (IniPlainTextFault, rtl/IniText.h), the field
// named as the dialog names it ("Имя пользователя"); empty when the text can be kept. The dialogs
// refuse such a text where it is typed, so the exit's save can never fail on it or change it.
AnsiString StationTextFault(const AnsiString& field, const AnsiString& text);
