/*
 * Keeps the PUF thread's record in hand in the station's configuration file. ReadPufLogInHand
 * takes a record only from a complete, valid section. WritePufLogInHand rebuilds that section in
 * memory and writes the file once.
 */
#include "links/PufLogInHandFile.h"

#include "links/PufRecords.h"
#include "rtl/IniFiles.h"
#include "rtl/IniText.h"
#include "rtl/SysUtils.h"

const char* const PufLogInHandSection = "PUF_log_in_hand";

namespace {

AnsiString MomentText(TDateTime moment) {
    // Invariant settings give fixed separators whatever the locale, so PufReadMoment reads the
    // moment back.
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", moment, TFormatSettings::Invariant());
}

// The key's value; false when the section has no such key.
bool ReadKey(TCustomIniFile& ini, const char* key, AnsiString& value) {
    // ReadString with an empty default cannot tell a missing key from an empty value, so
    // ValueExists decides.
    if (!ini.ValueExists(PufLogInHandSection, key)) return false;
    value = ini.ReadString(PufLogInHandSection, key, "");
    return true;
}

bool ReadText(TCustomIniFile& ini, const char* key, AnsiString& text) {
    AnsiString stored;
    return ReadKey(ini, key, stored) && DecodeIniText(stored, text);
}

}  // namespace

TPufLogInHand ReadPufLogInHand(TCustomIniFile& ini) {
    TPufLogInHand hand;
    AnsiString postMoment, rowsBefore, written;
    // The first failing check returns a default record, so fields already read are dropped; for
    // example, a RowsBefore of "-3" discards everything read before it.
    if (!ReadText(ini, "ID", hand.id) || hand.id.IsEmpty() || !ReadText(ini, "Moment", hand.moment) ||
        !ReadText(ini, "Message", hand.message) || !ReadText(ini, "Text", hand.text) ||
        !ReadKey(ini, "PostMoment", postMoment) || !PufReadMoment(postMoment, hand.postMoment) ||
        !ReadKey(ini, "RowsBefore", rowsBefore) || !TryStrToInt64(rowsBefore, hand.rowsBefore) ||
        hand.rowsBefore < 0 || !ReadKey(ini, "Written", written) || (written != "0" && written != "1"))
        return TPufLogInHand();
    hand.written = written == "1";
    // Set only after every key has passed.
    hand.held = true;
    return hand;
}

void WritePufLogInHand(const AnsiString& fileName, const TPufLogInHand& hand) {
    TMemIniFile ini(fileName);
    if (!hand.held && !ini.SectionExists(PufLogInHandSection)) return;
    ini.EraseSection(PufLogInHandSection);
    if (hand.held) {
        ini.WriteString(PufLogInHandSection, "ID", EncodeIniValueAscii(hand.id));
        ini.WriteString(PufLogInHandSection, "Moment", EncodeIniValueAscii(hand.moment));
        ini.WriteString(PufLogInHandSection, "Message", EncodeIniValueAscii(hand.message));
        ini.WriteString(PufLogInHandSection, "PostMoment", MomentText(hand.postMoment));
        ini.WriteString(PufLogInHandSection, "Text", EncodeIniValueAscii(hand.text));
        ini.WriteString(PufLogInHandSection, "RowsBefore", IntToStr(hand.rowsBefore));
        ini.WriteString(PufLogInHandSection, "Written", hand.written ? "1" : "0");
    }
    // Nothing reaches the disk until this call.
    ini.UpdateFile();
}
