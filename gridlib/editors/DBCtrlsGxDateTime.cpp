// The date-time editor: the edit format grammar and what it gives (mask, display format, layout),
// years, merging typed parts into the value, stepping elements, separator jumps and the calendar.
#include "gridlib/editors/DBCtrlsGxDateTime.h"

#include "gui/WinApi.h"
#include "rtl/TypInfo.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Turns an edit format such as "DD/MM/YYYY HH:NN:SS" into an edit mask, a display format, a
// one-character-per-cell layout and a table of element positions, then uses that table to read
// typed text into year-to-second parts and merge them into a date-time value. The editor keeps
// value_ beside the control text: user edits re-derive value_, while setting a value rewrites the
// text under the settingControlText_ guard so the two never feed each other in a loop. UpdateMask
// must run whenever the kind, the format or the four-digit-year setting changes, since elements_
// and displayFormat_ feed every later parse and format. Up/Down keys, the wheel and an up-down
// button step the element under the caret, typed separators jump between elements, and a popup
// month calendar, created on first use, picks the day while keeping the time.
enum { Y = 0, M = 1, D = 2, H = 3, N = 4, S = 5 };
constexpr char ElementLetters[] = "YMDHNS";

// Maps an uppercase letter to its index in YMDHNS order, matching the enum; any other character
// gives -1. The search covers only the six letters, not the terminator, so a 0 from upperAscii
// also gives -1.
int elementIndex(char upper) {
    const char* p = std::char_traits<char>::find(ElementLetters, 6, upper);
    return p ? static_cast<int>(p - ElementLetters) : -1;
}

// Only a one-byte character can be a format letter: anything longer or empty yields 0, and only
// a-z is uppercased.
char upperAscii(const std::string& ch) {
    if (ch.size() != 1) return 0;
    const char c = ch[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Positions in the element table, the layout and the caret are all indexes into lists built by
// this call, so each entry counts as one cell.
std::vector<std::string> textChars(const AnsiString& s) { return Utf8Chars(s.str()); }

// Joins up to count entries starting at from; npos means to the end, and a from past the end
// yields empty text.
AnsiString joinChars(const std::vector<std::string>& v, std::size_t from = 0, std::size_t count = std::string::npos) {
    std::string out;
    for (std::size_t i = from; i < v.size() && (count == std::string::npos || i < from + count); ++i) out += v[i];
    return AnsiString(out);
}

int currentYear() {
    int y = 0, m = 0, d = 0;
    DecodeDate(Now(), y, m, d);
    return y;
}

// Any date part below 1 comes from today; then month and year are capped and the year expanded
// before the day is capped, so the month length uses the full year. Example: year 23, month 2, day
// 31 becomes 2023, 2, 28.
void fillDateFromToday(int& y, int& m, int& d) {
    int ty = 0, tm = 0, td = 0;
    DecodeDate(Date(), ty, tm, td);
    if (y < 1) y = ty;
    if (m < 1) m = tm;
    if (d < 1) d = td;
    if (m > 12) m = 12;
    if (y > 9999) y = 9999;
    y = ExpandTwoDigitYear(y);
    if (d > DaysInAMonth(y, m)) d = DaysInAMonth(y, m);
}

// Used only by the filling merge, so out-of-range typed time parts are pulled into range instead
// of rejecting the text.
void clampTimeParts(int& h, int& n, int& s) {
    h = std::clamp(h, 0, 23);
    n = std::clamp(n, 0, 59);
    s = std::clamp(s, 0, 59);
}

// Checks every range first so EncodeDate is never reached with a date it would reject; the caller
// just gets false.
bool tryEncodeDatePart(int y, int m, int d, TDateTime& out) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInAMonth(y, m)) return false;
    out = EncodeDate(y, m, d);
    return true;
}

// Builds the time as a fraction of a day; for example 12:00:00 gives 43200000 / 86400000 = 0.5.
// Negative parts are left to the caller to reject.
bool tryEncodeTimePart(int h, int n, int s, int ms, TDateTime& out) {
    if (h > 23 || n > 59 || s > 59 || ms > 999) return false;
    out = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
    return true;
}

// The date is optional only as a whole: all three date parts at -1 gives a time-only value, while
// one missing date part fails. The time parts are always required.
bool tryPartsToDateTime(const TDateTimePartsGx& p, TDateTime& out) {
    TDateTime date = 0, time = 0;
    if (!(p[Y] < 0 && p[M] < 0 && p[D] < 0)) {
        if (p[Y] < 1 || p[M] < 1 || p[D] < 1 || !tryEncodeDatePart(p[Y], p[M], p[D], date)) return false;
    }
    if (p[H] < 0 || p[N] < 0 || p[S] < 0 || !tryEncodeTimePart(p[H], p[N], p[S], 0, time)) return false;
    out = date + time;
    return true;
}

// -1 for blank text or text with anything but digits and spaces.
int parseElementNumber(const AnsiString& s) {
    std::string digits;
    for (char c : s.str()) {
        if (c == ' ') continue;
        if (c < '0' || c > '9') return -1;
        digits += c;
    }
    // More than nine digits is refused so std::stoi can never overflow an int. Spaces anywhere are
    // dropped, so " 5" reads as 5 and "1 2" as 12.
    if (digits.empty() || digits.size() > 9) return -1;
    return std::stoi(digits);
}

// Layout cells hold "/" and ":" as placeholders, but the locale separators are accepted too, so
// either kind counts as a separator cell.
bool isSeparatorPlaceholder(const std::string& c) {
    const TFormatSettings& fs = FormatSettings();
    return c == "/" || c == ":" || c == std::string(1, fs.DateSeparator) || c == std::string(1, fs.TimeSeparator);
}

// Runs once during static initialisation and publishes EditButton, Kind, EditFormat and Value for
// TDBDateTimeEditGx; Kind and EditFormat are saved only when their own Stored checks agree.
const bool dateTimePropertiesRegistered = [] {
    PTypeInfo kind = EnumTypeInfo("TDateTimeKindGx", {"dtkDateGx", "dtkTimeGx", "dtkDateTimeGx", "dtkCustomGx"});
    PTypeInfo text = TypeInfoOf(tkLString, "String");
    TPropInfo k = MakeProperty<TCustomDBDateTimeEditGx>("Kind", kind, &TCustomDBDateTimeEditGx::Kind,
                                                        &TCustomDBDateTimeEditGx::SetKind);
    k.Stored = [](TObject* o) { return static_cast<TCustomDBDateTimeEditGx*>(o)->IsKindStored(); };
    TPropInfo f = MakeProperty<TCustomDBDateTimeEditGx>("EditFormat", text, &TCustomDBDateTimeEditGx::EditFormat,
                                                        &TCustomDBDateTimeEditGx::SetEditFormat);
    f.Stored = [](TObject* o) { return static_cast<TCustomDBDateTimeEditGx*>(o)->IsEditFormatStored(); };
    TPropInfo value = MakeProperty<TCustomDBEditGx>("Value", TypeInfoOf(tkVariant, "Variant"), &TCustomDBEditGx::GetValue,
                                                    &TCustomDBEditGx::SetValue);
    // Only an editor of its own keeps its value with the form.
    value.Stored = [](TObject* o) {
        auto* e = static_cast<TCustomDBEditGx*>(o);
        return e->DataIndepended() && !VarIsNull(e->GetValue());
    };
    TPropInfo button = MakeProperty<TCustomDBEditGx>("EditButton", ClassTypeInfo(TEditButtonGx::StaticClass()),
                                                     &TCustomDBEditGx::EditButton, &TCustomDBEditGx::SetEditButton);
    RegisterPublishedProperties(TDBDateTimeEditGx::StaticClass(), {button, k, f, value});
    return true;
}();
}  // namespace

// ---- Text rules ----------------------------------------------------------------------------------------

int ExpandTwoDigitYear(int year) {
    // Years of 100 and up pass through. Smaller ones are placed in the hundred years starting at
    // the current year minus TwoDigitYearWindowGx. With a window of 50 in 2024: t = 1974, so 80
    // gives 1980 and 5 gives 1905, which is below t, so 2005.
    if (year >= 100) return year;
    const int t = currentYear() - TwoDigitYearWindowGx;
    int r = year + (t / 100) * 100;
    if (r < t) r += 100;
    return r;
}

// The first of M, D or Y in the locale's short date format decides the order; with none found it
// falls back to day first. The separator is always written as "/", which the display and layout
// turn into the locale's date separator.
AnsiString DefaultDateEditFormat(bool fourDigitYear) {
    const AnsiString yy = fourDigitYear ? "YYYY" : "YY";
    for (char c : FormatSettings().ShortDateFormat.str()) {
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (u == 'M') return "MM/DD/" + yy;
        if (u == 'D') return "DD/MM/" + yy;
        if (u == 'Y') return yy + "/MM/DD";
    }
    return "DD/MM/" + yy;
}

// Each element letter becomes a '9' digit slot and every other character a literal, escaped when
// it is special to the mask. Example: "DD/MM/YY" records D at 1, M at 4 and Y at 7, each two long,
// and returns "!99/99/99;1; ".
AnsiString EditFormatToMask(const AnsiString& editFormat, TDateTimeElementsGx& elements) {
    elements = TDateTimeElementsGx{};
    const std::vector<std::string> cs = textChars(editFormat);
    std::string produced;
    int producedCount = 0;
    int run = -1, runStart = 0, runLength = 0;
    auto finishRun = [&] {
        if (run < 0) return;
        // A year run must be two or four letters, every other element exactly two, so a run of
        // three Y letters is rejected when it ends.
        const bool ok = run == Y ? (runLength == 2 || runLength == 4) : runLength == 2;
        if (!ok)
            throw Exception("Недопустимая длина элемента формата даты и времени: \"" + AnsiString(ElementLetters[run]) + "\"");
        // Positions are stored 1-based, the way TextToParts reads them.
        elements[static_cast<std::size_t>(run)] = {runStart + 1, runLength, true};
        run = -1;
    };
    auto literal = [&](const std::string& c) {
        static const std::string special = "!#09;<>ACLacl";
        // The escaping backslash goes into the mask but is not counted in producedCount, so
        // element positions index the control text, where the literal fills one cell.
        if (c.size() == 1 && special.find(c[0]) != std::string::npos) produced += '\\';
        produced += c;
        ++producedCount;
    };
    for (std::size_t i = 0; i < cs.size(); ++i) {
        // A backslash makes the next character literal, even an element letter; a trailing
        // backslash is dropped.
        if (cs[i] == "\\") {
            finishRun();
            if (i + 1 < cs.size()) literal(cs[++i]);
            continue;
        }
        const char u = upperAscii(cs[i]);
        const int e = u ? elementIndex(u) : -1;
        if (e < 0) {
            finishRun();
            literal(cs[i]);
            continue;
        }
        // Letters match case-insensitively, so "dD" is one run; a fifth Y or a third D throws at
        // once with the 1-based character position.
        if (e == run) {
            ++runLength;
            if (runLength > (e == Y ? 4 : 2))
                throw Exception("Элемент формата ввода \"" + editFormat + "\" слишком длинный. Позиция: " +
                                IntToStr(static_cast<long long>(i + 1)));
        } else {
            finishRun();
            // A letter that comes back after a different character starts a second run of an
            // element already recorded and is rejected.
            if (elements[static_cast<std::size_t>(e)].Present)
                throw Exception("Повторяющийся элемент формата даты и времени: \"" + AnsiString(ElementLetters[e]) + "\"");
            run = e;
            // The run starts at the number of text cells produced so far, i.e. its 0-based text
            // position.
            runStart = producedCount;
            runLength = 1;
        }
        produced += '9';
        ++producedCount;
    }
    finishRun();
    // The suffix keeps literals in the text and shows blank slots as spaces.
    return AnsiString("!" + produced + ";1; ");
}

// Element letters go out uppercased, "/" and ":" go out bare so FormatDateTime writes the locale
// separators, and all other characters, escaped letters included, are gathered into quoted
// literals with quotes doubled. Example: "DD.MM" gives "DD'.'MM".
AnsiString EditFormatToDisplayFormat(const AnsiString& editFormat) {
    const std::vector<std::string> cs = textChars(editFormat);
    std::string out, quoted;
    auto flush = [&] {
        if (quoted.empty()) return;
        out += "'" + quoted + "'";
        quoted.clear();
    };
    auto literal = [&](const std::string& c) { quoted += c == "'" ? std::string("''") : c; };
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (cs[i] == "\\") {
            if (i + 1 < cs.size()) literal(cs[++i]);
            continue;
        }
        const char u = upperAscii(cs[i]);
        if (u && std::string("/:DHMNSY").find(u) != std::string::npos) {
            flush();
            out += u;
        } else {
            literal(cs[i]);
        }
    }
    flush();
    return AnsiString(out);
}

// Produces exactly one cell per text character: element letters and separators uppercased,
// everything else a space. An escaped character and its backslash together give a single space,
// matching the single text cell the mask makes for them.
AnsiString EditFormatToLayout(const AnsiString& editFormat) {
    const std::vector<std::string> cs = textChars(editFormat);
    std::string out;
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (cs[i] == "\\") {
            if (i + 1 < cs.size()) {
                ++i;
                out += ' ';
            }
            continue;
        }
        const char u = upperAscii(cs[i]);
        out += (u && std::string("/:DHMNSY").find(u) != std::string::npos) ? u : ' ';
    }
    return AnsiString(out);
}

// Each element present in the format is read from its own slice of the text; absent or unreadable
// elements stay -1. Example: "05/03/24" with "DD/MM/YY" gives day 5, month 3 and year 24 expanded
// to four digits.
TDateTimePartsGx TextToParts(const AnsiString& text, const TDateTimeElementsGx& elements) {
    TDateTimePartsGx p;
    p.fill(-1);
    const std::vector<std::string> cs = textChars(text);
    for (std::size_t e = 0; e < 6; ++e) {
        const TDateTimeElementGx& el = elements[e];
        if (!el.Present) continue;
        p[e] = parseElementNumber(joinChars(cs, static_cast<std::size_t>(el.Pos - 1), static_cast<std::size_t>(el.Length)));
    }
    if (p[Y] >= 0) p[Y] = ExpandTwoDigitYear(p[Y]);
    return p;
}

// Null or empty gives all six parts at -1; any other value fills all six.
TDateTimePartsGx ValueToParts(const Variant& value) {
    TDateTimePartsGx p;
    p.fill(-1);
    if (VarIsNull(value) || VarIsEmpty(value)) return p;
    int ms = 0;
    DecodeDateTime(VarToDateTime(value), p[Y], p[M], p[D], p[H], p[N], p[S], ms);
    return p;
}

bool MergePartsIntoValue(TDateTimePartsGx p, const TDateTimeElementsGx& elements, Variant& value, bool fill) {
    // Parts that are all -1 stand for a blank text: the value becomes Null and the merge still
    // counts as a success.
    if (std::all_of(p.begin(), p.end(), [](int v) { return v == -1; })) {
        value = Null();
        return true;
    }
    // With fill, missing date parts come from today and time parts are clamped. Without it, only
    // elements the format lacks get defaults (1 for date parts, 0 for time), so a shown but blank
    // element stays -1 and fails the check below.
    if (fill) {
        fillDateFromToday(p[Y], p[M], p[D]);
        clampTimeParts(p[H], p[N], p[S]);
    } else {
        for (int e = 0; e < 6; ++e) {
            if (elements[static_cast<std::size_t>(e)].Present) continue;
            int& v = p[static_cast<std::size_t>(e)];
            if (e <= D && v < 1) v = 1;
            if (e >= H && v < 0) v = 0;
        }
    }
    TDateTime check = 0;
    // The check only validates the parts; the stored value is rebuilt below from a base so that
    // hidden parts survive.
    if (!tryPartsToDateTime(p, check)) {
        value = Null();
        return false;
    }
    // The base is 1900-01-01 00:00:00 when there is no value, otherwise the current value's parts
    // and milliseconds.
    int b[6] = {1900, 1, 1, 0, 0, 0};
    int ms = 0;
    if (!VarIsNull(value) && !VarIsEmpty(value)) DecodeDateTime(VarToDateTime(value), b[Y], b[M], b[D], b[H], b[N], b[S], ms);
    for (int e = 0; e < 6; ++e) {
        const int v = p[static_cast<std::size_t>(e)];
        if (!elements[static_cast<std::size_t>(e)].Present) continue;
        // Only shown elements holding usable numbers replace the base. Example: format "HH:NN",
        // value 2020-02-10 08:15:30, text "09:40" gives 2020-02-10 09:40:30.
        if (e <= D ? v > 0 : v >= 0) b[e] = v;
    }
    // A date that does not exist (29 February kept from a leap year) raises the conversion error.
    const TDateTime time = EncodeTime(b[H], b[N], b[S], ms);
    if (b[Y] == 0 && b[M] == 0 && b[D] == 0) value = VarFromDateTime(time);
    else value = VarFromDateTime(EncodeDate(b[Y], b[M], b[D]) + time);
    return true;
}

// ---- Construction and formats -------------------------------------------------------------------------------

TCustomDBDateTimeEditGx::TCustomDBDateTimeEditGx(TComponent* owner) : TCustomDBEditGx(owner) {
    // The mask depends on fourDigitYear_, and DataChange loads the first value through the
    // finished mask, so the order of these steps matters.
    SetEditButtonObject(CreateEditButton());
    // Any run of three or more y letters in the locale format selects a four-digit year.
    fourDigitYear_ = Pos("YYY", UpperCase(FormatSettings().ShortDateFormat)) > 0;
    UpdateMask();
    DataChange(this);
}

TCustomDBDateTimeEditGx::~TCustomDBDateTimeEditGx() { Destroying_(); }

// The caller takes ownership of the returned drop-down button.
std::unique_ptr<TEditButtonGx> TCustomDBDateTimeEditGx::CreateEditButton() {
    auto b = std::make_unique<TVisibleEditButtonGx>(static_cast<TWinControl*>(this));
    b->SetStyle(ebsDropDownGx);
    return b;
}

// Rebuilds the mask only when the locale's year width differs from the one last used.
void TCustomDBDateTimeEditGx::UpdateFourDigitYear() {
    const bool four = Pos("YYY", UpperCase(FormatSettings().ShortDateFormat)) > 0;
    if (four == fourDigitYear_) return;
    fourDigitYear_ = four;
    UpdateMask();
}

// Each standard kind overwrites editFormat_; the custom kind keeps whatever format was set.
void TCustomDBDateTimeEditGx::UpdateMask() {
    switch (kind_) {
    case dtkDateGx: editFormat_ = DefaultDateEditFormat(fourDigitYear_); break;
    case dtkTimeGx: editFormat_ = "HH:NN:SS"; break;
    case dtkDateTimeGx: editFormat_ = DefaultDateEditFormat(fourDigitYear_) + " HH:NN:SS"; break;
    case dtkCustomGx: break;
    }
    // With no format there are no elements, no display format and no mask.
    if (editFormat_.IsEmpty()) {
        displayFormat_ = AnsiString();
        elements_ = TDateTimeElementsGx{};
        SetControlEditMask(AnsiString());
        return;
    }
    displayFormat_ = EditFormatToDisplayFormat(editFormat_);
    // Fills elements_ as a side effect of building the mask, so parsing always matches the mask
    // shown.
    SetControlEditMask(EditFormatToMask(editFormat_, elements_));
}

// Changing the kind reloads the value so the text is redrawn in the new format.
void TCustomDBDateTimeEditGx::SetKind(TDateTimeKindGx kind) {
    if (kind == kind_) return;
    kind_ = kind;
    UpdateMask();
    DataChange(this);
}

void TCustomDBDateTimeEditGx::SetEditFormat(const AnsiString& format) {
    // A bad format raises before anything changes.
    TDateTimeElementsGx check;
    if (!format.IsEmpty()) EditFormatToMask(format, check);
    // Setting any format, even the current one, switches the kind to custom so the standard kinds
    // stop overwriting it.
    kind_ = dtkCustomGx;
    if (format == editFormat_) return;
    editFormat_ = format;
    UpdateMask();
    DataChange(this);
}

// ---- Value and text -------------------------------------------------------------------------------------------

Variant TCustomDBDateTimeEditGx::GetVariantValue() const { return value_; }

// Marks text written by this editor so Change does not parse it back; the flag is reset on
// exceptions too. It calls the base InternalSetText, not this class's override, so the text is not
// parsed again here.
void TCustomDBDateTimeEditGx::InternalSetControlText(const AnsiString& text) {
    if (settingControlText_) return;
    settingControlText_ = true;
    try {
        TCustomDBEditGx::InternalSetText(text);
    } catch (...) {
        settingControlText_ = false;
        throw;
    }
    settingControlText_ = false;
}

void TCustomDBDateTimeEditGx::InternalSetValue(const Variant& value) {
    // A null or empty value clears both the value and the text.
    if (VarIsNull(value) || VarIsEmpty(value)) {
        value_ = Null();
        InternalSetControlText(AnsiString());
        return;
    }
    const TDateTime dt = VarToDateTime(value);
    // The text first: a value that makes no date raises here, before the editor takes it, so the
    // editor keeps the value it shows.
    const AnsiString text = IsMasked() ? FormatDateTime(displayFormat_, dt) : DateTimeToStr(dt);
    value_ = VarFromDateTime(dt);
    InternalSetControlText(text);
}

void TCustomDBDateTimeEditGx::InternalSetText(const AnsiString& text) {
    // Starts from a copy of the current value so parts the format does not show are kept. Bad
    // masked text raises here; unmasked text goes through StrToDateTime, and blank text means
    // Null.
    Variant v = value_;
    if (IsMasked()) {
        if (!MergePartsIntoValue(TextToParts(text, elements_), elements_, v, false))
            throw Exception("Недопустимые дата и время: \"" + text + "\"");
    } else {
        v = Trim(text).IsEmpty() ? Null() : VarFromDateTime(StrToDateTime(text));
    }
    // Storing through InternalSetValue rewrites the text in the editor's own format.
    InternalSetValue(v);
}

// The quiet counterpart of InternalSetText, run on every user change: text that is incomplete or
// makes no date gives Null instead of raising, including the conversion error for a date that does
// not exist.
void TCustomDBDateTimeEditGx::UpdateValueFromText() {
    Variant v = value_;
    try {
        if (IsMasked()) {
            if (!MergePartsIntoValue(TextToParts(GetText(), elements_), elements_, v, false)) v = Null();
        } else {
            TDateTime dt = 0;
            v = TryStrToDateTime(GetText(), dt) ? VarFromDateTime(dt) : Null();
        }
    } catch (const EConvertError&) {
        v = Null();
    }
    value_ = v;
    UpdateImageIndex();
}

void TCustomDBDateTimeEditGx::Change() {
    // Only changes made by the user re-derive the value; text written by this editor already
    // matches value_.
    if (!settingControlText_) UpdateValueFromText();
    TCustomDBEditGx::Change();
}

// The validating_ flag blocks re-entry from the text rewrite below and is reset on exceptions too.
// After the base check, the filling merge completes a partly typed date from today and the text is
// rewritten in full; a failed merge leaves Null and clears the text.
void TCustomDBDateTimeEditGx::ValidateEdit() {
    if (validating_) return;
    validating_ = true;
    try {
        TCustomDBEditGx::ValidateEdit();
        if (IsMasked()) {
            Variant v = value_;
            MergePartsIntoValue(TextToParts(GetText(), elements_), elements_, v, true);
            value_ = v;
            InternalSetControlText(VarIsNull(v) ? AnsiString() : FormatDateTime(displayFormat_, VarToDateTime(v)));
        }
    } catch (...) {
        validating_ = false;
        throw;
    }
    validating_ = false;
}

void TCustomDBDateTimeEditGx::DataChanged() {
    TField* f = GetField();
    if (f) {
        // A change of the field's alignment repaints the editor.
        if (f->Alignment() != fieldAlignment_) {
            fieldAlignment_ = f->Alignment();
            Invalidate();
        }
        // The value comes from the field, or from the data link's local value for an editor of its
        // own, and is Null otherwise; the editor then counts as unmodified.
        InternalSetValue(f->IsNull() ? Null() : f->Value());
    } else if (DataIndepended()) {
        InternalSetValue(FieldDataLink()->LocalValue);
    } else {
        InternalSetValue(Null());
    }
    UpdateControlReadOnly();
    SetModified(false);
}

void TCustomDBDateTimeEditGx::InternalUpdatePostData() {
    TField* f = GetField();
    // Without a mask the text itself is parsed and posted; bad text raises here.
    if (!IsMasked()) {
        const AnsiString t = GetText();
        FieldDataLink()->SetValue(Trim(t).IsEmpty() ? Null() : VarFromDateTime(StrToDateTime(t)));
        return;
    }
    // The parts the format does not show (the time of a date-only editor) keep the stored ones.
    Variant v = f ? (f->IsNull() ? Null() : f->Value()) : FieldDataLink()->LocalValue;
    // The stored value is turned into a date-time variant before being decoded.
    if (!VarIsNull(v) && !VarIsEmpty(v)) v = VarFromDateTime(VarToDateTime(v));
    // All six parts of value_ are offered, but only shown elements replace the stored ones; a Null
    // value_ gives all -1 parts and posts Null.
    MergePartsIntoValue(ValueToParts(value_), elements_, v, true);
    FieldDataLink()->SetValue(v);
}

AnsiString TCustomDBDateTimeEditGx::GetDisplayTextForPaintCopy() {
    TField* f = GetField();
    // While painting a copy, the text comes straight from the field in the display format rather
    // than from the control.
    if ((ControlState() & csPaintCopy) && f) {
        if (f->IsNull()) return AnsiString();
        return IsMasked() ? FormatDateTime(displayFormat_, f->AsDateTime()) : DateTimeToStr(f->AsDateTime());
    }
    return TCustomDBEditGx::GetDisplayTextForPaintCopy();
}

// Trailing spaces and date separators are stripped from the current text, and an item is accepted
// when it starts with what remains, ignoring case. Example: with text "12/05/    " the prefix is
// "12/05", five characters.
void TCustomDBDateTimeEditGx::FilterMRUItem(const AnsiString& text, bool& accept) {
    std::string mask = GetText().str();
    const char sep = FormatSettings().DateSeparator;
    while (!mask.empty() && (mask.back() == ' ' || mask.back() == sep)) mask.pop_back();
    const int n = CharCount(AnsiString(mask));
    accept = CharCount(text) >= n && AnsiStrLIComp(text, AnsiString(mask), n) == 0;
}

// ---- Stepping and keys ------------------------------------------------------------------------------------------

bool TCustomDBDateTimeEditGx::canStep() { return IsMasked() && !ReadOnly() && FieldDataLink()->Edit(); }

void TCustomDBDateTimeEditGx::IncrementItemAtCurPos(bool up) {
    if (!IsMasked()) return;
    const std::vector<std::string> layout = textChars(EditFormatToLayout(editFormat_));
    if (layout.empty()) return;
    // pos is the 1-based cell right of the caret; a caret at the end uses the last cell.
    std::size_t pos = std::min<std::size_t>(static_cast<std::size_t>(SelStart()) + 1, layout.size());
    // On a separator the step applies to the element just after it; a separator in the last cell
    // steps nothing.
    if (isSeparatorPlaceholder(layout[pos - 1])) {
        ++pos;
        if (pos > layout.size()) return;
    }
    const char letter = upperAscii(layout[pos - 1]);
    const int e = letter ? elementIndex(letter) : -1;
    if (e < 0) return;
    std::size_t start = 0;
    while (start < layout.size() && upperAscii(layout[start]) != letter) ++start;
    std::size_t len = 0;
    while (start + len < layout.size() && upperAscii(layout[start + len]) == letter) ++len;
    std::vector<std::string> text = textChars(GetText());
    // A short text is padded with spaces so the element's slice can always be read.
    if (text.size() < start + len) text.resize(start + len, " ");
    int v = 0;
    {
        std::string digits;
        for (std::size_t i = start; i < start + len; ++i) digits += text[i];
        // A blank or unreadable element counts as 0, so stepping up a blank month gives 1 and
        // stepping down gives -1, which wraps to 12.
        if (!TryStrToInt(Trim(AnsiString(digits)), v)) v = 0;
    }
    struct Range {
        int lo, hi;
    };
    static const Range ranges[6] = {{1, 9999}, {1, 12}, {1, 31}, {0, 23}, {0, 59}, {0, 59}};
    Range r = ranges[e];
    if (e == Y && len == 2) r = {0, 99};  // a two-digit year wraps within its two digits
    v += up ? 1 : -1;
    // Values wrap at the ends of the range; day uses 1 to 31 whatever the month, so 31 stepped up
    // becomes 1.
    if (v > r.hi) v = r.lo;
    if (v < r.lo) v = r.hi;
    std::string s = std::to_string(v);
    // Zero-padded to the element's width: a two-digit year of 5 is written "05".
    if (s.size() < len) s.insert(0, len - s.size(), '0');
    for (std::size_t i = 0; i < len; ++i) text[start + i] = std::string(1, s[i]);
    // The text is set under the guard, so Change skips parsing, and the value is then re-derived
    // explicitly; the stepped element stays selected.
    InternalSetControlText(joinChars(text));
    UpdateValueFromText();
    SetSelStart(static_cast<int>(start));
    SetSelLength(static_cast<int>(len));
}

// Offers the key first to the OnKeyDown handler, then to an in-place holder; a key set to 0 by
// either counts as taken, and the caller stops.
bool TCustomDBDateTimeEditGx::offerKeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key == 0) return false;
    if (InplaceMode())
        if (auto* holder = dynamic_cast<IInplaceEditHolderGx*>(InplaceEditHolder())) {
            holder->InplaceEditKeyDown(this, key, shift);
            if (key == 0) return false;
        }
    return true;
}

void TCustomDBDateTimeEditGx::KeyDown(WORD& key, TShiftState shift) {
    const bool plain = (shift & (ssShift | ssCtrl | ssAlt)) == 0;
    if ((key == VK_UP || key == VK_DOWN) && plain && !ReadOnly()) {
        // The edit's own handling would only offer the key again, and a masked edit has no use
        // for Up and Down.
        if (!offerKeyDown(key, shift)) return;
        if (canStep()) IncrementItemAtCurPos(key == VK_UP);
        key = 0;
        return;
    }
    if ((key == VK_LEFT || key == VK_RIGHT) && plain && SelLength() > 1) {
        // The caret goes to the selection's end the arrow points to, unless a handler took the key.
        if (!offerKeyDown(key, shift)) return;
        const int start = SelStart(), len = SelLength();
        // Left puts the caret at the selection's start, Right on its last character (start 3,
        // length 2 gives 4); the base handling then moves on from there.
        SetSelStart(key == VK_LEFT ? start : start + len - 1);
        SetSelLength(0);
    }
    TCustomDBEditGx::KeyDown(key, shift);
}

// Scans the non-letter cells from the caret for one that holds the typed separator in the text, or
// the matching placeholder in the layout ("/" for the date separator, ":" for the time one), then
// selects the first element after it. Example: "DD/MM/YYYY" with the caret at 0 and "/" typed
// selects "MM". With no separator found, the scan wraps to the first element.
void TCustomDBDateTimeEditGx::jumpAfterSeparator(WideChar sep) {
    const std::vector<std::string> layout = textChars(EditFormatToLayout(editFormat_));
    const std::vector<std::string> text = textChars(GetText());
    const std::string typed = CharToText(sep).str();
    auto isLetter = [&](std::size_t i) { return elementIndex(upperAscii(layout[i])) >= 0 && upperAscii(layout[i]) != 0; };
    std::size_t from = layout.size();
    for (std::size_t i = static_cast<std::size_t>(SelStart()); i < layout.size(); ++i) {
        if (isLetter(i)) continue;
        if ((i < text.size() && text[i] == typed) || layout[i] == (sep == WideChar(FormatSettings().TimeSeparator) ? ":" : "/")) {
            from = i + 1;
            break;
        }
    }
    std::size_t start = from;
    while (start < layout.size() && !isLetter(start)) ++start;
    if (start >= layout.size()) {
        // None to the right: the first element.
        start = 0;
        while (start < layout.size() && !isLetter(start)) ++start;
        if (start >= layout.size()) return;
    }
    std::size_t len = 0;
    while (start + len < layout.size() && upperAscii(layout[start + len]) == upperAscii(layout[start])) ++len;
    SetSelStart(static_cast<int>(start));
    SetSelLength(static_cast<int>(len));
}

void TCustomDBDateTimeEditGx::KeyPress(WideChar& key) {
    // While the calendar is shown, Enter closes it accepting the day and Escape closes it without.
    if (calendarShown_ && (key == 13 || key == 27)) {
        CloseUp(key == 13);
        key = 0;
        return;
    }
    const TFormatSettings& fs = FormatSettings();
    // Separators are taken over only with a mask; without one they are typed as plain text.
    if (IsMasked() && (key == WideChar(fs.DateSeparator) || key == WideChar(fs.TimeSeparator))) {
        // A separator moves on to the next element of this editor's own format.
        jumpAfterSeparator(key);
        key = 0;
        return;
    }
    TCustomDBEditGx::KeyPress(key);
}

// The base handler gets the wheel first; with a modifier key or when stepping is not possible the
// event stays unhandled. Down steps the element down.
bool TCustomDBDateTimeEditGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    if (TCustomDBEditGx::DoMouseWheelDown(shift, mousePos)) return true;
    if ((shift & (ssShift | ssCtrl | ssAlt)) || !canStep()) return false;
    IncrementItemAtCurPos(false);
    return true;
}

// The same as the downward wheel, stepping up.
bool TCustomDBDateTimeEditGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomDBEditGx::DoMouseWheelUp(shift, mousePos)) return true;
    if ((shift & (ssShift | ssCtrl | ssAlt)) || !canStep()) return false;
    IncrementItemAtCurPos(true);
    return true;
}

void TCustomDBDateTimeEditGx::CMEnter(TMessage& m) {
    // A locale changed since the last visit takes effect.
    UpdateFourDigitYear();
    TCustomDBEditGx::CMEnter(m);
}

// ---- Calendar ------------------------------------------------------------------------------------------------

TPopupMonthCalendarGx* TCustomDBDateTimeEditGx::GetDropDownCalendar() {
    // Created on first use, owned and parented by this editor, and kept hidden until DropDown
    // shows it.
    if (!calendar_) {
        calendar_ = new TPopupMonthCalendarGx(this);
        calendar_->SetVisible(false);
        calendar_->SetParent(this);
        ShowWindow(calendar_->Handle(), SW_HIDE);
    }
    return calendar_;
}

bool TCustomDBDateTimeEditGx::calendarContains(TControl* c) const {
    // Accepts null for either control.
    return c && calendar_ && (c == calendar_ || calendar_->ContainsControl(c));
}

void TCustomDBDateTimeEditGx::ButtonDown(bool isDownButton) {
    // An up-down button steps the element, its down half stepping down; every other button style
    // gets the base behaviour.
    if (EditButton()->Style() == ebsUpDownGx) {
        if (canStep()) IncrementItemAtCurPos(!isDownButton);
        return;
    }
    TCustomDBEditGx::ButtonDown(isDownButton);
}

void TCustomDBDateTimeEditGx::DropDown() {
    TCustomDBEditGx::DropDown();
    // Opening again while shown does nothing beyond the base call.
    if (calendarShown_) return;
    OnDropDown(this);
    TPopupMonthCalendarGx* cal = GetDropDownCalendar();
    // The calendar opens on the value's day, or today when there is none.
    cal->SetDate(VarIsNull(value_) ? Date() : DateOf(VarToDateTime(value_)));
    const TPoint p = AlignDropDownWindow(this, cal, daLeft);
    cal->SetBounds(p.x, p.y, cal->Width(), cal->Height());
    cal->SetVisible(true);
    // Shown without activation, so focus stays in the edit while the calendar takes forwarded
    // keys.
    ShowWindow(cal->Handle(), SW_SHOWNOACTIVATE);
    calendarShown_ = true;
    isDroppedDown_ = true;
    // The calendar takes the keys: the edit shows no caret meanwhile.
    HideCaret(Handle());
}

void TCustomDBDateTimeEditGx::CloseUp(bool accept) {
    // Closing an already closed calendar does nothing, and OnCloseUp is then not raised.
    if (!calendarShown_ || !calendar_) return;
    if (TControl* cap = Mouse->Capture()) cap->Perform(WM_CANCELMODE);
    // Focus that moved into the calendar comes back to the edit before the calendar is hidden.
    if ((calendar_->Focused() || calendarContains(FindControl(GetFocus()))) && CanFocus()) SetFocus();
    ShowWindow(calendar_->Handle(), SW_HIDE);
    calendar_->SetVisible(false);
    calendarShown_ = false;
    isDroppedDown_ = false;
    // Restores the caret hidden in DropDown.
    ShowCaret(Handle());
    TCustomDBEditGx::CloseUp(accept);
    PostMessage(Handle(), CM_IGNOREEDITDOWN, 0, 0);
    if (accept && !ReadOnly() && FieldDataLink()->Edit()) {
        // The chosen day keeps the time of the current value.
        TDateTime d = DateOf(calendar_->Date());
        if (!VarIsNull(value_)) d += TimeOf(VarToDateTime(value_));
        Variant v = value_;
        // Only the elements the format shows are taken from the chosen day; the others keep
        // value_'s.
        MergePartsIntoValue(ValueToParts(VarFromDateTime(d)), elements_, v, true);
        InternalSetValue(v);
        if (Focused()) SelectAll();
    }
    OnCloseUp(this, accept);
}

bool TCustomDBDateTimeEditGx::isCalendarMessage(const TMessage& m) const {
    // Only key and character messages can go to the calendar.
    if (m.Msg != WM_KEYDOWN && m.Msg != WM_SYSKEYDOWN && m.Msg != WM_CHAR) return false;
    const WORD key = static_cast<WORD>(m.WParam);
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    // Page keys and arrows go to the calendar unless they form an edit button's shortcut.
    if (key == VK_PRIOR || key == VK_NEXT || (key >= VK_LEFT && key <= VK_DOWN)) {
        // A button's shortcut (Alt+Down) reaches the button, which closes the calendar.
        return m.Msg == WM_CHAR ||
               const_cast<TCustomDBDateTimeEditGx*>(this)->GetEditButtonByShortCut(
                   ShortCut(key, shift & (ssShift | ssCtrl | ssAlt))) == nullptr;
    }
    // Ctrl+Home and Ctrl+End go to the calendar too; every other key stays with the edit.
    return (key == VK_END || key == VK_HOME) && (shift & ssCtrl);
}

void TCustomDBDateTimeEditGx::WndProc(TMessage& m) {
    // While the calendar is shown, its keys are sent to it and not handled by the edit.
    if (calendarShown_ && calendar_) {
        if (isCalendarMessage(m)) {
            calendar_->Perform(m.Msg, m.WParam, m.LParam);
            return;
        }
        // The wheel counts as handled only when the calendar reports it used the message.
        if (m.Msg == CM_MOUSEWHEEL && calendar_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam) != 0) {
            m.Result = 1;
            return;
        }
    }
    TCustomDBEditGx::WndProc(m);
}

void TCustomDBDateTimeEditGx::CMWantSpecialKey(TMessage& m) {
    // Claims Enter and Escape while the calendar is shown, so they reach KeyPress and close it.
    if (calendarShown_ && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE)) {
        m.Result = 1;
        return;
    }
    TCustomDBEditGx::CMWantSpecialKey(m);
}

// LParam names the control that cancelled; cancels from this editor, its children or the calendar
// keep the calendar open.
void TCustomDBDateTimeEditGx::CMCancelMode(TMessage& m) {
    TCustomDBEditGx::CMCancelMode(m);
    auto* sender = reinterpret_cast<TControl*>(m.LParam);
    if (!calendarShown_) return;
    if (sender == this || (sender && ContainsControl(sender)) || calendarContains(sender)) return;
    CloseUp(false);
}

void TCustomDBDateTimeEditGx::WMKillFocus(TMessage& m) {
    TCustomDBEditGx::WMKillFocus(m);
    auto* other = reinterpret_cast<TWinControl*>(m.WParam);
    // Focus leaving for anything outside the calendar closes it without accepting.
    if (calendarShown_ && !calendarContains(other)) CloseUp(false);
}

void TCustomDBDateTimeEditGx::EditButtonMouseMove(TObject* sender, TShiftState shift, int x, int y) {
    TCustomDBEditGx::EditButtonMouseMove(sender, shift, x, y);
    auto* c = dynamic_cast<TControl*>(sender);
    // Acts only while the sending button holds the mouse capture, i.e. during a drag that began on
    // it.
    if (!calendarShown_ || !calendar_ || !c || Mouse->Capture() != c) return;
    const TPoint p = c->ClientToScreen(TPoint(x, y));
    if (!PtInRect(calendar_->BoundsRect(), p)) return;
    // Dragging from the button into the calendar presses there.
    c->Perform(WM_CANCELMODE);
    Mouse->SetCapture(nullptr);
    const TPoint lp = calendar_->ScreenToClient(p);
    // The press is sent in the calendar's client coordinates with the left button marked down.
    calendar_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(lp.x, lp.y));
}
