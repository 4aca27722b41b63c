// The main configuration file (<executable>.INI beside the executable) and the database login.
//
// LoadSettings reads it once, at the end of the main window's constructor; SaveSettings writes it
// back once, at the confirmed exit, and SavePufLogInHand its section of the flotation journal's
// record in hand once the link thread is told to stop. In between, the settings dialog and the link
// consoles change the main window's fields only. Booleans are stored as "1"/"0", colours as "0x" +
// eight hexadecimal digits, MIN_RVF in the locale's number format, the password scrambled (Kvcrypt.h).
#pragma once

#include "core/StationSettings.h"
#include "gui/Graphics.h"
#include "rtl/AnsiString.h"

class TFormMain;
class TCustomIniFile;
class TSQLConnection;

// Reads the file (ReadStationSettings, starting from the window's current values) into the main
// window's fields and the station settings of Global.h; asks for the login in the database login
// dialog when the password is not stored (a user name the file could not keep as typed is refused
// with a message and asked for again, StationTextFault; the one the file gives is taken as it is);
// then gives SQLConnection1 the server, user and password and copies its parameter list to the other
// three connections. A missing file or key, or a value that cannot be read, leaves the field as it was.
void LoadSettings(TFormMain* form);
// Writes every setting back in one replace of the file (created when missing); a text the file already
// gives as it is keeps its line (one kept there in quotes comes back so). A file that cannot be
// written raises the library's exception and is left as it was.
void SaveSettings(TFormMain* form);
// The settings SaveSettings writes, as the window holds them now (the password unscrambled): two
// compare equal exactly when a save of each would store the same values.
TStationSettings StationSettingsOf(TFormMain* form);
// The flotation journal's record in hand (links/PufLinkState.h) as the link thread leaves it, taken
// under its lock once the thread is told to stop (it sends no row after that): its section is
// written, or removed when no record is in hand, in one replace of the file, whatever the controller's
// texts hold (links/PufLogInHandFile.h), so the next run stores that record once. Read back by
// LoadSettings; a section that cannot be read whole is no record in hand. Raises as SaveSettings.
void SavePufLogInHand(TFormMain* form);

// The eight keys of one colour section (Concentrat, PromProduct, Poroda, Coal, Water, SourceSludge,
// Discharge, Supply) into or from colors[0..7]. Reading stops at the first value that is no number:
// the keys before it are taken, that one and the rest keep their colours, and the result is false.
bool ReadColorSet(TFormMain* form, TColor* colors, TCustomIniFile* ini, const AnsiString& section);
bool WriteColorSet(TFormMain* form, const TColor* colors, TCustomIniFile* ini, const AnsiString& section);
// ColorToIniText, the colours' form in the file, is core/StationSettings.h's.

// Sets the line "key=value" of a connection's parameter list (SQLConnection1 when connection is
// null): the first line whose name (the text before "=") is key, ignoring letter case, is replaced;
// without one the line is appended.
void SetConnectionParam(TFormMain* form, const AnsiString& key, const AnsiString& value,
                        TSQLConnection* connection = nullptr);
