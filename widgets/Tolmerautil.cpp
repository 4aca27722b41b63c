/*
 * Reads and writes pens, fonts and string lists as keys of an INI section, with texts encoded on
 * the way in and decoded on the way out. UpdateColourFile either writes a colour file at once or,
 * while a TColourFileBatch for that exact file name is registered, adds to that batch's in-memory
 * file until Commit. At most one batch is registered, held in a plain global pointer, and a newer
 * batch displaces an older one. The reason for the last failure is kept per thread for
 * ColourFileFault. Font files are named after a control's parent, and the outline helpers pair a
 * pen with a brush colour.
 */
#include "widgets/Tolmerautil.h"

#include "rtl/IniText.h"

#include <algorithm>

AnsiString ReadIniText(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, const AnsiString& def) {
    // The default is encoded before it is passed, so decoding the returned value gives def back
    // unchanged when the key is missing.
    return IniTextOf(ini->ReadString(section, key, EncodeIniValue(def)));
}

bool WritePenToIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix, TPen* pen) {
    ini->WriteInteger(section, prefix + "Width", pen->Width());
    ini->WriteInteger(section, prefix + "Color", pen->Color());
    ini->WriteInteger(section, prefix + "Style", static_cast<int>(pen->Style()));
    return true;
}

bool ReadPenFromIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix, TPen* pen) {
    const int width = ini->ReadInteger(section, prefix + "Width", pen->Width());
    // The clamp applies to negative widths as well; they are limited rather than rejected.
    pen->SetWidth(std::clamp(width, -MaxControlSide, MaxControlSide));
    pen->SetColor(ini->ReadInteger(section, prefix + "Color", pen->Color()));
    int style = ini->ReadInteger(section, prefix + "Style", static_cast<int>(pen->Style()));
    // An ordinal outside the enumeration would be no pen style at all; keep the current one.
    if (style >= psSolid && style <= psInsideFrame) pen->SetStyle(static_cast<TPenStyle>(style));
    return true;
}

bool WriteFontToIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix, TFont* font) {
    ini->WriteInteger(section, prefix + "Size", font->Size());
    ini->WriteInteger(section, prefix + "Color", font->Color());
    ini->WriteString(section, prefix + "Name", EncodeIniValue(font->Name()));
    return true;
}

bool ReadFontFromIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix, TFont* font) {
    font->SetSize(ini->ReadInteger(section, prefix + "Size", font->Size()));
    font->SetColor(ini->ReadInteger(section, prefix + "Color", font->Color()));
    font->SetName(ReadIniText(ini, section, prefix + "Name", font->Name()));
    return true;
}

bool WriteStringsToIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix,
                       TStringList* list) {
    ini->WriteInteger(section, prefix + "Count", list->Count());
    for (int i = 0; i < list->Count(); ++i)
        ini->WriteString(section, prefix + "L" + IntToStr(i), EncodeIniValue(list->Strings(i)));
    return true;
}

bool ReadStringsFromIni(TCustomIniFile* ini, const AnsiString& section, const AnsiString& prefix,
                        TStringList* list) {
    // The default of -1 stands for a missing count. With a count of 3, the keys L0, L1 and L2 are
    // read.
    int count = ini->ReadInteger(section, prefix + "Count", -1);
    if (count < 0 || count > MaxIniStringsCount) return false;
    // Between BeginUpdate and EndUpdate, OnChange listeners fire once at the end rather than for
    // each line. The catch ends the update before rethrowing so that the update count stays
    // balanced.
    list->BeginUpdate();
    try {
        list->Clear();
        for (int i = 0; i < count; ++i) list->Add(ReadIniText(ini, section, prefix + "L" + IntToStr(i), "0"));
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
    return true;
}

namespace {
// The fault text is kept per thread, but the batch pointer is shared by all threads.
thread_local AnsiString lastColourFileFault;
TColourFileBatch* openColourFileBatch = nullptr;

// The failure's text for ColourFileFault (none for one that is no std::exception).
void noteColourFileFault(std::exception_ptr error) {
    // The text is cleared first, so an exception that is not a std::exception leaves it empty.
    lastColourFileFault = AnsiString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        lastColourFileFault = e.what();
    } catch (...) {
    }
}
}  // namespace

// A file that fails to open still registers the batch. Each later save into that file name then
// returns false instead of writing the file on its own.
TColourFileBatch::TColourFileBatch(const AnsiString& fileName) : fileName_(fileName) {
    lastColourFileFault = AnsiString();
    try {
        ini_ = std::make_unique<TMemIniFile>(fileName);
    } catch (...) {
        noteColourFileFault(std::current_exception());
        failed_ = true;
    }
    // A newer batch displaces any older one. The destructor and Commit unregister a batch only
    // while it is still the registered one.
    openColourFileBatch = this;
}

TColourFileBatch::~TColourFileBatch() {
    if (openColourFileBatch == this) openColourFileBatch = nullptr;
}

// Unregistering comes first, so after Commit, even a failed one, saves go straight to the file
// again.
bool TColourFileBatch::Commit() {
    if (openColourFileBatch == this) openColourFileBatch = nullptr;
    if (failed_ || !ini_) return false;
    try {
        ini_->UpdateFile();
        return true;
    } catch (...) {
        noteColourFileFault(std::current_exception());
        return false;
    }
}

bool UpdateColourFile(const AnsiString& fileName, const std::function<void(TCustomIniFile* ini)>& write) {
    // Only an exact file-name match joins the batch. The write goes into the in-memory file and
    // reaches the disk only at Commit.
    if (TColourFileBatch* batch = openColourFileBatch; batch && batch->fileName_ == fileName) {
        if (batch->failed_) return false;
        try {
            write(batch->ini_.get());
            return true;
        } catch (...) {
            noteColourFileFault(std::current_exception());
            // A throwing write marks the whole batch as failed, so Commit returns false and the
            // file is left as it was.
            batch->failed_ = true;
            return false;
        }
    }
    // Only this direct path clears the fault text. A successful save into a batch leaves the text
    // as it was.
    lastColourFileFault = AnsiString();
    try {
        TMemIniFile ini(fileName);
        write(&ini);
        ini.UpdateFile();
        return true;
    } catch (...) {
        noteColourFileFault(std::current_exception());
    }
    return false;
}

AnsiString ColourFileFault() { return lastColourFileFault; }

// A failure here is only returned as false; the fault text is not touched.
bool ReadColourFile(const AnsiString& fileName, const std::function<void(TCustomIniFile* ini)>& read) {
    try {
        TMemIniFile ini(fileName);
        read(&ini);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {
// The path is relative to the current directory, so a parent named Panel1 gives ".\Panel1.INI".
AnsiString FontFileOf(TControl* control) { return ".\\" + control->Parent()->Name() + ".INI"; }
}  // namespace

bool SaveControlFont(TControl* control) {
    // The parent is checked here because FontFileOf dereferences it.
    if (!control->Parent()) return false;
    return UpdateColourFile(FontFileOf(control), [control](TCustomIniFile* ini) {
        const AnsiString section = control->Name();
        ini->WriteInteger(section, "FontColor", control->Font()->Color());
        ini->WriteInteger(section, "FontSize", control->Font()->Size());
        ini->WriteString(section, "FontName", EncodeIniValue(control->Font()->Name()));
    });
}

bool LoadControlFont(TControl* control) {
    if (!control->Parent()) return false;
    return ReadColourFile(FontFileOf(control), [control](TCustomIniFile* ini) {
        const AnsiString section = control->Name();
        TFont* f = control->Font();
        f->SetColor(ini->ReadInteger(section, "FontColor", f->Color()));
        f->SetSize(ini->ReadInteger(section, "FontSize", f->Size()));
        f->SetName(ReadIniText(ini, section, "FontName", f->Name()));
    });
}

bool SaveOutlineToIni(const AnsiString& fileName, const AnsiString& section, TPen* pen, TBrush* brush) {
    // The lambda captures by reference, which is sound because UpdateColourFile calls it before
    // returning.
    return UpdateColourFile(fileName, [&](TCustomIniFile* ini) {
        WritePenToIni(ini, section, "Pen", pen);
        ini->WriteInteger(section, "BrushColor", brush->Color());
    });
}

bool LoadOutlineFromIni(const AnsiString& fileName, const AnsiString& section, TPen* pen, TBrush* brush) {
    return ReadColourFile(fileName, [&](TCustomIniFile* ini) {
        ReadPenFromIni(ini, section, "Pen", pen);
        brush->SetColor(ini->ReadInteger(section, "BrushColor", brush->Color()));
    });
}
