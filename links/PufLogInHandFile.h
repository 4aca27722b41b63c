// The flotation journal's record in hand (TPufLogInHand) in the station's configuration file, section
// [PUF_log_in_hand]: ID, Moment, Message and Text as the controller's texts were (encoded where they
// cannot stand in the file as they are or hold any byte beyond ASCII, rtl/IniText.h, so they read
// back the same when a hand left the rest of the file in Windows-1251), PostMoment ("yyyy-mm-dd hh:nn:ss"),
// RowsBefore and Written ("0" or "1").
#pragma once

#include "links/PufLinkState.h"

class TCustomIniFile;

extern const char* const PufLogInHandSection;

// The record the section holds. A section that is missing, or damaged in any part (a key missing,
// an empty ID, a text that does not decode, a moment or count that does not read, a count below zero,
// Written neither "0" nor "1"), is no record in hand (held false): a record taken from half a section
// could pass for the one the controller offers and be stored a second time, or never.
TPufLogInHand ReadPufLogInHand(TCustomIniFile& ini);

// Puts the record into the file in one replace of the whole file, so a power cut leaves the old file
// or the new one: the section (every section of that name) goes and, when a record is held, comes
// again at the end; every other line stays as it was. A file without the section is not touched when
// no record is held. Raises EIniFileException when the file cannot be written; it is unchanged then.
void WritePufLogInHand(const AnsiString& fileName, const TPufLogInHand& hand);
