// Pens, fonts and string lists in colour INI files.
//
// Every widget with a colour file keeps its pens and fonts through these routines, so the key
// names (a prefix plus "Width", "Color", "Style"; "Size", "Color", "Name"; "Count", "L0", ...) are
// the same everywhere and files written by one widget are read by another of its kind.
#pragma once

#include "gui/Controls.h"
#include "gui/Graphics.h"
#include "rtl/IniFiles.h"

#include <functional>
#include <memory>

// A list count above this is taken for a damaged file: nobody keeps that many lines in a colour
// file, and believing it would make a reader loop for ages.
constexpr int MaxIniStringsCount = 10000;

// The texts of a colour file (font names, list lines, number formats) are written as EncodeIniValue
// gives them and read through IniTextOf (rtl/IniText.h): whatever a text holds it comes back as it
// was, and a plain value of an older file reads as it always did. ReadIniText is that read, with def
// when the key is missing.
AnsiString ReadIniText(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, const AnsiString& def);

// Prefix+"Width", Prefix+"Color", Prefix+"Style" (the ordinal of TPenStyle) as integers.
bool WritePenToIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix, TPen* pen);
// The same keys, each with the pen's current value as the default, stored into the pen at once. The
// width keeps within MaxControlSide either way: a pen wider than any control covers it all the same,
// and the widgets compute their outlines' insets from it.
bool ReadPenFromIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix, TPen* pen);

// Prefix+"Size" (points) and Prefix+"Color" as integers, then Prefix+"Name" as a string.
bool WriteFontToIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix, TFont* font);
bool ReadFontFromIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix, TFont* font);

// Prefix+"Count", then Prefix+"L0" ... one line each.
bool WriteStringsToIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix,
                       TStringList* list);
// False, with the list unchanged, when the count is missing, negative or above MaxIniStringsCount;
// otherwise the list is replaced by the lines read (a missing line reads as "0").
bool ReadStringsFromIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix,
                        TStringList* list);

// Opens the colour file, lets write put its keys in and writes the file back. False when any step
// failed (an unnamed or unwritable file); the failure does not escape: ColourFileFault says why.
bool UpdateColourFile(const AnsiString& fileName, const std::function<void(TCustomIniFile* ini)>& write);
// Why the last UpdateColourFile of this thread failed (the file and the reason, as the write said it),
// for the box that tells the operator; empty after one that succeeded.
AnsiString ColourFileFault();
// While one lives, the saves into its colour file (UpdateColourFile, and so the widgets' SaveConfig)
// gather in it instead of each replacing the file, and Commit replaces the file once with them all: a
// look saved for a group of widgets is in the file for every one of them or for none. Commit is false
// when a save or the file's replace failed; the file is then as it was. The GUI thread's, one at a time.
class TColourFileBatch {
public:
    explicit TColourFileBatch(const AnsiString& fileName);
    ~TColourFileBatch();
    TColourFileBatch(const TColourFileBatch&) = delete;
    TColourFileBatch& operator=(const TColourFileBatch&) = delete;
    bool Commit();

private:
    friend bool UpdateColourFile(const AnsiString& fileName, const std::function<void(TCustomIniFile* ini)>& write);
    AnsiString fileName_;
    std::unique_ptr<TMemIniFile> ini_;
    bool failed_ = false;
};

// Opens the colour file and lets read take its keys; false when a step failed, with what was read
// before it kept.
bool ReadColourFile(const AnsiString& fileName, const std::function<void(TCustomIniFile* ini)>& read);

// A label's font: colour, size and name ("FontColor", "FontSize", "FontName") in the section named
// after the control, in ".\<parent's name>.INI" (the labels of one panel share a file). The save is
// false when the file could not be written or the control has no parent; the load takes each key
// with the font's current value as default, and is true also when the file or the section is missing
// (the font stays), false on a failure. Neither lets a failure escape.
bool SaveControlFont(TControl* control);
bool LoadControlFont(TControl* control);

// A filled outline's look in its section of a colour file: the pen ("Pen" keys) and "BrushColor".
// The save writes the file; the load keeps the current values where keys are missing. False on a
// failure (an unnamed or unwritable file), which neither lets escape.
bool SaveOutlineToIni(const AnsiString& fileName, const AnsiString& section, TPen* pen, TBrush* brush);
bool LoadOutlineFromIni(const AnsiString& fileName, const AnsiString& section, TPen* pen, TBrush* brush);
