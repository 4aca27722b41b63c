// Colours, pens, brushes and fonts.
#include "gui/Graphics.h"

#include "rtl/TypInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// ---- Colours -------------------------------------------------------------------------------------
namespace {

// The classic Windows look the drawing code was designed against.
std::array<TColor, COLOR_ENDCOLORS + 1> makeSysColors() {
    // Value-initialised, so any index not assigned below reads as 0; index 25 has no COLOR_ name
    // and is filled by number.
    std::array<TColor, COLOR_ENDCOLORS + 1> c{};
    c[COLOR_SCROLLBAR] = RGB(212, 208, 200);
    c[COLOR_BACKGROUND] = RGB(58, 110, 165);
    c[COLOR_ACTIVECAPTION] = RGB(10, 36, 106);
    c[COLOR_INACTIVECAPTION] = RGB(128, 128, 128);
    c[COLOR_MENU] = RGB(212, 208, 200);
    c[COLOR_WINDOW] = RGB(255, 255, 255);
    c[COLOR_WINDOWFRAME] = RGB(0, 0, 0);
    c[COLOR_MENUTEXT] = RGB(0, 0, 0);
    c[COLOR_WINDOWTEXT] = RGB(0, 0, 0);
    c[COLOR_CAPTIONTEXT] = RGB(255, 255, 255);
    c[COLOR_ACTIVEBORDER] = RGB(212, 208, 200);
    c[COLOR_INACTIVEBORDER] = RGB(212, 208, 200);
    c[COLOR_APPWORKSPACE] = RGB(128, 128, 128);
    c[COLOR_HIGHLIGHT] = RGB(10, 36, 106);
    c[COLOR_HIGHLIGHTTEXT] = RGB(255, 255, 255);
    c[COLOR_BTNFACE] = RGB(212, 208, 200);
    c[COLOR_BTNSHADOW] = RGB(128, 128, 128);
    c[COLOR_GRAYTEXT] = RGB(128, 128, 128);
    c[COLOR_BTNTEXT] = RGB(0, 0, 0);
    c[COLOR_INACTIVECAPTIONTEXT] = RGB(212, 208, 200);
    c[COLOR_BTNHIGHLIGHT] = RGB(255, 255, 255);
    c[COLOR_3DDKSHADOW] = RGB(64, 64, 64);
    c[COLOR_3DLIGHT] = RGB(212, 208, 200);
    c[COLOR_INFOTEXT] = RGB(0, 0, 0);
    c[COLOR_INFOBK] = RGB(255, 255, 225);
    c[25] = RGB(181, 181, 181);
    c[COLOR_HOTLIGHT] = RGB(0, 0, 128);
    c[COLOR_GRADIENTACTIVECAPTION] = RGB(166, 202, 240);
    c[COLOR_GRADIENTINACTIVECAPTION] = RGB(192, 192, 192);
    c[COLOR_MENUHILIGHT] = RGB(10, 36, 106);
    c[COLOR_MENUBAR] = RGB(212, 208, 200);
    return c;
}

// Function-local statics are built on first use, so the table and its mutex exist before any
// static initialiser in another file can call GetSysColor or SetSysColor.
std::mutex& sysColorMutex() {
    static std::mutex m;
    return m;
}
// Built once by makeSysColors on first call and changed afterwards only by SetSysColor; both
// readers and writers hold sysColorMutex while touching it.
std::array<TColor, COLOR_ENDCOLORS + 1>& sysColors() {
    static std::array<TColor, COLOR_ENDCOLORS + 1> c = makeSysColors();
    return c;
}

// One row of kColorNames: ColorToIdent searches it by color and IdentToColor by name, both
// linearly in table order.
struct NamedColor {
    TColor color;
    const char* name;
};
// Name lookup order: the first entry of a value is the name ColorToString gives.
constexpr NamedColor kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    // Aliases accepted when reading.
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
};

}  // namespace

// Out-of-range indexes, negatives included, give 0 without touching the table; for example
// GetSysColor(31) is 0 because COLOR_ENDCOLORS is 30.
TColor GetSysColor(int index) {
    if (index < 0 || index > COLOR_ENDCOLORS) return 0;
    std::lock_guard<std::mutex> g(sysColorMutex());
    return sysColors()[static_cast<std::size_t>(index)];
}

// An out-of-range index is ignored. The top byte is cleared so a stored entry is always plain RGB,
// never a system-colour or marker value that ColorToRGB would treat specially.
void SetSysColor(int index, TColor rgb) {
    if (index < 0 || index > COLOR_ENDCOLORS) return;
    std::lock_guard<std::mutex> g(sysColorMutex());
    sysColors()[static_cast<std::size_t>(index)] = rgb & 0xFFFFFF;
}

// The marker checks must come first: clNone (0x1FFFFFFF) and clDefault (0x20000000) are positive
// and would otherwise be masked into colours. System colours have the sign bit set, so c < 0 picks
// them and the low byte is the index: clBtnFace is 0x8000000F, giving GetSysColor(15). Any other
// negative value also lands here; CLR_INVALID has low byte 255, so it gives 0.
TColor ColorToRGB(TColor c) {
    if (c == clNone) return clBlack;
    if (c == clDefault) return clWhite;
    if (c < 0) return GetSysColor(c & 0xFF);
    return c & 0xFFFFFF;
}

// Returns the first row equal to c, so clSilver and clLtGray (both 0xC0C0C0) come out as
// "clSilver"; ident is left as it was when nothing matches.
bool ColorToIdent(TColor c, AnsiString& ident) {
    for (const auto& n : kColorNames) {
        if (n.color == c) {
            ident = n.name;
            return true;
        }
    }
    return false;
}

// Names match case-insensitively through SameText, so "CLRED" reads as clRed and the aliases
// clLtGray and clDkGray are accepted; c is left as it was on failure.
bool IdentToColor(const AnsiString& ident, TColor& c) {
    for (const auto& n : kColorNames) {
        if (SameText(ident, n.name)) {
            c = n.color;
            return true;
        }
    }
    return false;
}

namespace {
// Colour properties stream their named values by name ("clRed").
const bool colorConstsRegistered = [] {
    // The first converter turns an identifier into a value and the second a value into an
    // identifier, both built on the colour table above.
    RegisterIntegerConsts(
        TypeInfoOf(tkInteger, "TColor"),
        [](const AnsiString& ident, long long& value) {
            TColor c = 0;
            if (!IdentToColor(ident, c)) return false;
            value = c;
            return true;
        },
        [](long long value, AnsiString& ident) {
            // Stream values are 64-bit; outside the int32 range a value cannot be a TColor, so it
            // gets no name rather than being narrowed into one (0x1FFFFFFFF would otherwise become
            // -1).
            if (value < INT32_MIN || value > INT32_MAX) return false;
            return ColorToIdent(static_cast<TColor>(value), ident);
        });
    // The stored result only makes the lambda run during static initialisation.
    return true;
}();
}  // namespace

// Unnamed colours are written as "$" plus 8 hex digits of the unsigned bit pattern, so a system
// colour with no name, such as 0x80000020, prints as "$80000020" and not with a minus sign.
AnsiString ColorToString(TColor c) {
    AnsiString s;
    if (ColorToIdent(c, s)) return s;
    return "$" + IntToHex(static_cast<std::uint32_t>(c), 8);
}

// Only the identifier lookup trims surrounding blanks; text that is not a name goes to StrToInt
// exactly as given, and that call alone decides whether it is accepted.
TColor StringToColor(const AnsiString& s) {
    TColor c = 0;
    if (IdentToColor(Trim(s), c)) return c;
    // StrToInt accepts "$" hex and wraps 8 hex digits to negative, as colours need.
    return static_cast<TColor>(StrToInt(s));
}

// ---- Graphics objects ----------------------------------------------------------------------------
void TGraphicsObject::Changed() { OnChange(this); }

// Each setter returns early on an unchanged value, so OnChange fires only on a real change and
// listeners are spared needless redraws.
void TPen::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Changed();
}
// Stored as given, zero and negatives included.
void TPen::SetWidth(int w) {
    if (w == width_) return;
    width_ = w;
    Changed();
}
void TPen::SetStyle(TPenStyle s) {
    if (s == style_) return;
    style_ = s;
    Changed();
}
void TPen::SetMode(TPenMode m) {
    if (m == mode_) return;
    mode_ = m;
    Changed();
}
void TPen::SetEndCap(TPenEndCap c) {
    if (c == endCap_) return;
    endCap_ = c;
    Changed();
}
// Copies all five fields directly and notifies once, where calling the setters would fire up to
// five times. Self-assignment returns with no notification; a source that is not a pen goes to the
// base Assign.
void TPen::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TPen*>(source)) {
        if (p == this) return;
        color_ = p->color_;
        width_ = p->width_;
        style_ = p->style_;
        mode_ = p->mode_;
        endCap_ = p->endCap_;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

void TBrush::SetColor(TColor c) {
    // Skipping needs both the same colour and a style other than bsClear: any colour given to a
    // clear brush, even its current one, makes it bsSolid and notifies. A clear white brush given
    // clWhite becomes solid white.
    if (c == color_ && style_ != bsClear) return;
    color_ = c;
    // A colour given to a clear brush makes it paint again, as the class library's brush does.
    if (style_ == bsClear) style_ = bsSolid;
    Changed();
}
void TBrush::SetStyle(TBrushStyle s) {
    if (s == style_) return;
    style_ = s;
    Changed();
}
// bitmap_ is a raw pointer the brush does not own; the weak token expires when the bitmap is
// freed, so a freed bitmap is reported as nullptr instead of a dangling pointer.
TBitmap* TBrush::Bitmap() const {
    if (bitmap_ && bitmapAlive_.expired()) return nullptr;
    return bitmap_;
}
// A null bitmap also clears the token. Notifies even when b is already the current bitmap.
void TBrush::SetBitmap(TBitmap* b) {
    bitmap_ = b;
    bitmapAlive_ = b ? static_cast<TGraphic*>(b)->AliveToken() : std::weak_ptr<int>();
    Changed();
}
// The source bitmap is read through Bitmap(), so a freed pattern arrives here as nullptr together
// with its already-expired token.
void TBrush::Assign(TPersistent* source) {
    if (auto* b = dynamic_cast<TBrush*>(source)) {
        if (b == this) return;
        color_ = b->color_;
        style_ = b->style_;
        bitmap_ = b->Bitmap();
        bitmapAlive_ = b->bitmapAlive_;
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

// ---- Fonts ---------------------------------------------------------------------------------------
void TLogFont::SetFaceName(const AnsiString& name) {
    // Zeroing first leaves every byte after the copied name as a terminator, which FaceName relies
    // on to find the end.
    std::memset(lfFaceName, 0, sizeof(lfFaceName));
    // At most LF_FACESIZE - 1 = 31 bytes, so the last byte always stays zero.
    std::size_t n = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
    // Never cut a UTF-8 character in two.
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name.str()[n]) & 0xC0) == 0x80) --n;
    std::memcpy(lfFaceName, name.data(), n);
}

// strnlen stops at 32 bytes, so a record filled by hand without a terminator still yields at most
// 32 characters.
AnsiString TLogFont::FaceName() const {
    return AnsiString(lfFaceName, strnlen(lfFaceName, LF_FACESIZE));
}

namespace {
// MulDiv rounds half away from zero (c > 0); the result is in 64 bits.
long long mulDiv(long long a, long long b, long long c) {
    // The magnitude is rounded, then the sign restored: (|p|*2 + c) / (2c) is floor(|p|/c + 1/2).
    // For Height -11 at 96 ppi, p = -792 and q = 1680 / 192 = 8, giving -8. c must be positive.
    const long long p = a * b;
    const long long q = (std::llabs(p) * 2 + c) / (2 * c);
    return p < 0 ? -q : q;
}

// Clamps in 64 bits before narrowing, so an oversized result of mulDiv also ends at ±8192 instead
// of wrapping.
int boundFontHeight(long long pixels) {
    return static_cast<int>(std::clamp<long long>(pixels, -MaxFontHeight, MaxFontHeight));
}
}  // namespace

// Works on a copy, so the caller's record is unchanged. Forcing the last name byte to zero keeps
// FaceName within the array, and the height is bounded as for TFont.
HFONT CreateFontIndirect(const TLogFont& lf) {
    auto f = std::make_shared<TLogFont>(lf);
    f->lfFaceName[LF_FACESIZE - 1] = '\0';
    f->lfHeight = boundFontHeight(f->lfHeight);
    return f;
}

namespace {
// A font streams as its face, size, colour, style, charset and pitch (what a component list keeps
// of a font it set itself).
const bool fontPropertiesRegistered = [] {
    // Height is stored rather than Size, so a reloaded font keeps its pixel height whatever its
    // PixelsPerInch. Style streams as the bit mask of ToInt, and FromInt keeps only its low four
    // bits.
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    RegisterPublishedProperties(
        TFont::StaticClass(),
        {MakeProperty<TFont>("Charset", TypeInfoOf(tkInteger, "TFontCharset"), &TFont::Charset, &TFont::SetCharset),
         MakeProperty<TFont>("Color", TypeInfoOf(tkInteger, "TColor"), &TFont::Color, &TFont::SetColor),
         MakeProperty<TFont>("Height", integer, &TFont::Height, &TFont::SetHeight),
         MakeProperty<TFont>("Name", TypeInfoOf(tkLString, "TFontName"), &TFont::Name, &TFont::SetName),
         MakeProperty<TFont>("Pitch", EnumTypeInfo("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}), &TFont::Pitch,
                             &TFont::SetPitch),
         MakeProperty<TFont>("Style", TypeInfoOf(tkInteger, "TFontStyles"),
                             [](TFont* f) { return f->Style().ToInt(); },
                             [](TFont* f, int v) { f->SetStyle(TFontStyles::FromInt(v)); })});
    return true;
}();

// Pens and brushes stream as what they draw with (a control's own pens and brushes).
const bool penAndBrushPropertiesRegistered = [] {
    // Each trailing argument matches the member default declared in the class (clBlack, pmCopy,
    // psSolid and 1 for pens; clWhite and bsSolid for brushes). The name lists follow the
    // declaration order of their enums.
    PTypeInfo color = TypeInfoOf(tkInteger, "TColor");
    RegisterPublishedProperties(
        TPen::StaticClass(),
        {MakeProperty<TPen>("Color", color, &TPen::Color, &TPen::SetColor, clBlack),
         MakeProperty<TPen>("Mode",
                            EnumTypeInfo("TPenMode", {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy",
                                                      "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen",
                                                      "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor",
                                                      "pmNotXor"}),
                            &TPen::Mode, &TPen::SetMode, pmCopy),
         MakeProperty<TPen>("Style",
                            EnumTypeInfo("TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot",
                                                       "psClear", "psInsideFrame"}),
                            &TPen::Style, &TPen::SetStyle, psSolid),
         MakeProperty<TPen>("Width", TypeInfoOf(tkInteger, "Integer"), &TPen::Width, &TPen::SetWidth, 1)});
    RegisterPublishedProperties(
        TBrush::StaticClass(),
        {MakeProperty<TBrush>("Color", color, &TBrush::Color, &TBrush::SetColor, clWhite),
         MakeProperty<TBrush>("Style",
                              EnumTypeInfo("TBrushStyle", {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                                           "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"}),
                              &TBrush::Style, &TBrush::SetStyle, bsSolid)});
    return true;
}();
}  // namespace

TFont::TFont() = default;

// Setters call this before overwriting their one field, so the fields they leave alone take the
// handle's values and not stale plain ones. Any weight from FW_BOLD up becomes fsBold, so a
// semibold 600 handle turns non-bold. Only the two pitch bits survive; family bits, lfWidth and
// lfOrientation are dropped.
void TFont::dropHandle() {
    if (!handle_) return;
    // The font goes back to plain properties, keeping what the logical font said.
    const TLogFont& lf = *handle_;
    name_ = lf.FaceName();
    height_ = lf.lfHeight;
    TFontStyles st;
    if (lf.lfWeight >= FW_BOLD) st.Include(fsBold);
    if (lf.lfItalic) st.Include(fsItalic);
    if (lf.lfUnderline) st.Include(fsUnderline);
    if (lf.lfStrikeOut) st.Include(fsStrikeOut);
    style_ = st;
    charset_ = lf.lfCharSet;
    int pitch = lf.lfPitchAndFamily & 0x3;
    pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
    orientation_ = lf.lfEscapement;
    handle_.reset();
}

// While a handle is set, these getters read the logical font, and the plain fields keep their
// older values until dropHandle copies the handle back.
AnsiString TFont::Name() const { return handle_ ? handle_->FaceName() : name_; }
void TFont::SetName(const AnsiString& name) {
    // With a handle set, a setter always drops it and notifies, even when the value is the same,
    // so SetName(Name()) turns a handle-backed font into a plain one.
    if (!handle_ && name == name_) return;
    dropHandle();
    name_ = name;
    Changed();
}
int TFont::Height() const { return handle_ ? handle_->lfHeight : height_; }
void TFont::SetHeight(int pixels) {
    // Bounded before comparing, so setting 10000 and then 9000 both store 8192, and the second
    // call returns early.
    pixels = boundFontHeight(pixels);
    if (!handle_ && pixels == height_) return;
    dropHandle();
    height_ = pixels;
    Changed();
}
// Points from pixels, rounded half away from zero: -11 at 96 ppi gives 8. SetSize goes the other
// way: 8 points at 96 ppi gives -11, and at 600 ppi 66.67 rounds to -67.
int TFont::Size() const { return static_cast<int>(-mulDiv(Height(), 72, ppi_)); }
void TFont::SetSize(int points) { SetHeight(boundFontHeight(-mulDiv(points, ppi_, 72))); }
// Zero and negatives are ignored, which keeps mulDiv's divisor positive.
void TFont::SetPixelsPerInch(int ppi) {
    if (ppi <= 0 || ppi == ppi_) return;
    ppi_ = ppi;
    Changed();
}
// Colour is not part of the logical font, so changing it keeps any handle.
void TFont::SetColor(TColor c) {
    if (c == color_) return;
    color_ = c;
    Changed();
}
TFontStyles TFont::Style() const {
    if (!handle_) return style_;
    TFontStyles st;
    if (handle_->lfWeight >= FW_BOLD) st.Include(fsBold);
    if (handle_->lfItalic) st.Include(fsItalic);
    if (handle_->lfUnderline) st.Include(fsUnderline);
    if (handle_->lfStrikeOut) st.Include(fsStrikeOut);
    return st;
}
void TFont::SetStyle(TFontStyles s) {
    if (!handle_ && s == style_) return;
    dropHandle();
    style_ = s;
    Changed();
}
TFontCharset TFont::Charset() const { return handle_ ? handle_->lfCharSet : charset_; }
void TFont::SetCharset(TFontCharset c) {
    if (!handle_ && c == charset_) return;
    dropHandle();
    charset_ = c;
    Changed();
}
TFontPitch TFont::Pitch() const {
    if (!handle_) return pitch_;
    int pitch = handle_->lfPitchAndFamily & 0x3;
    return pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
}
void TFont::SetPitch(TFontPitch p) {
    if (!handle_ && p == pitch_) return;
    dropHandle();
    pitch_ = p;
    Changed();
}
int TFont::Orientation() const { return handle_ ? handle_->lfEscapement : orientation_; }
void TFont::SetOrientation(int tenths) {
    if (!handle_ && tenths == orientation_) return;
    dropHandle();
    orientation_ = tenths;
    Changed();
}
// A handle's FW_DONTCARE (0) reads as 400; any other handle weight, such as 600, passes through
// unchanged.
int TFont::Weight() const {
    if (handle_) return handle_->lfWeight == FW_DONTCARE ? FW_NORMAL : handle_->lfWeight;
    return style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
}

namespace {

// Logical fonts of plain TFonts, shared while anybody holds them.
HFONT internFont(const TLogFont& lf) {
    // The map holds weak references, so an entry stays usable only while a TFont's interned_ or a
    // caller still holds that handle.
    static std::mutex m;
    static std::map<std::string, std::weak_ptr<const TLogFont>> cache;
    // The key is the face name and ten numeric fields joined by '|'. lfOutPrecision,
    // lfClipPrecision and lfQuality are not in it, so records that differ only in those share one
    // entry.
    std::string key = lf.FaceName().str();
    for (int v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight, int(lf.lfItalic),
                  int(lf.lfUnderline), int(lf.lfStrikeOut), int(lf.lfCharSet), int(lf.lfPitchAndFamily)})
        key += '|' + std::to_string(v);
    // The key is built before taking the lock; lookup and insertion happen under it, so two
    // threads asking for the same font get the same handle.
    std::lock_guard<std::mutex> g(m);
    // operator[] inserts an empty weak_ptr for a new key; lock() on it gives null, so a new key
    // goes on to creation.
    auto& slot = cache[key];
    if (HFONT h = slot.lock()) return h;
    // Expired entries are swept only once the map passes 4096 keys, which bounds its growth
    // without scanning on every call. The sweep can erase the empty slot taken above, so the new
    // handle is stored through cache[key] again.
    if (cache.size() > 4096) {
        for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
    }
    HFONT h = CreateFontIndirect(lf);
    cache[key] = h;
    return h;
}

}  // namespace

// Although const, this fills the mutable interned_.
HFONT TFont::Handle() const {
    if (handle_) return handle_;
    // interned_ is reused only if every field the build below would set still matches. The face
    // check requires name_ to fit in 31 bytes, match byte for byte, end at lfFaceName[n] and hold
    // no NUL, so longer names never pass and go through internFont on each call.
    if (interned_) {
        const TLogFont& c = *interned_;
        const std::size_t n = name_.size();
        if (c.lfHeight == height_ && c.lfWidth == 0 && c.lfEscapement == orientation_ &&
            c.lfOrientation == orientation_ && c.lfWeight == (style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL) &&
            c.lfItalic == style_.Contains(fsItalic) && c.lfUnderline == style_.Contains(fsUnderline) &&
            c.lfStrikeOut == style_.Contains(fsStrikeOut) && c.lfCharSet == charset_ &&
            c.lfPitchAndFamily ==
                (pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH) &&
            n < LF_FACESIZE && std::memcmp(c.lfFaceName, name_.data(), n) == 0 && c.lfFaceName[n] == '\0' &&
            std::memchr(name_.data(), '\0', n) == nullptr)
            return interned_;
    }
    // Built from the plain fields only: lfWidth and the precision and quality bytes stay 0, and
    // the family bits stay FF_DONTCARE.
    TLogFont lf;
    lf.lfHeight = height_;
    lf.lfEscapement = orientation_;
    lf.lfOrientation = orientation_;
    lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style_.Contains(fsItalic);
    lf.lfUnderline = style_.Contains(fsUnderline);
    lf.lfStrikeOut = style_.Contains(fsStrikeOut);
    lf.lfCharSet = charset_;
    lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    lf.SetFaceName(name_);
    // Going through internFont makes two TFonts with equal properties return the same pointer.
    interned_ = internFont(lf);
    return interned_;
}

// Handles compare by pointer. Setting nullptr on a handle-backed font clears the handle without
// copying its values back, so the font returns to the plain properties it held before.
void TFont::SetHandle(HFONT h) {
    if (h == handle_) return;
    handle_ = std::move(h);
    Changed();
}

// Copies the plain fields and the shared handle alike, so a handle-backed source stays
// handle-backed here; ppi_ is not copied.
void TFont::Assign(TPersistent* source) {
    if (auto* f = dynamic_cast<TFont*>(source)) {
        if (f == this) return;
        name_ = f->name_;
        height_ = f->height_;
        color_ = f->color_;
        style_ = f->style_;
        charset_ = f->charset_;
        pitch_ = f->pitch_;
        orientation_ = f->orientation_;
        handle_ = f->handle_;
        // The source's point size is kept across resolutions: a 96 ppi source with Height -11 (8
        // points) becomes -67 on a 600 ppi font. Size is read before dropHandle folds any copied
        // handle into the plain fields and the height is replaced.
        if (f->ppi_ != ppi_) {
            const int points = f->Size();
            dropHandle();
            height_ = boundFontHeight(-mulDiv(points, ppi_, 72));
        }
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

// Compares through the getters, so a handle-backed font and a plain one with the same values are
// equal. Names compare case-insensitively, and PixelsPerInch is not compared: -11 at 96 ppi equals
// -11 at 600 ppi although their Size differs.
bool TFont::Equals(const TFont& o) const {
    return SameText(Name(), o.Name()) && Height() == o.Height() && color_ == o.color_ && Style() == o.Style() &&
           Charset() == o.Charset() && Pitch() == o.Pitch() && Orientation() == o.Orientation() &&
           Weight() == o.Weight();
}

AnsiString ResolveFontFamily(const AnsiString& name) {
    static const struct {
        const char* from;
        const char* to;
    } kMap[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"System", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},
        {"Verdana", "Liberation Sans"},
        {"Arial Narrow", "Liberation Sans Narrow"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"MS Serif", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Lucida Console", "Liberation Mono"},
    };
    // Whole names are matched case-insensitively and the first match wins; unlisted names come
    // back unchanged.
    for (const auto& m : kMap)
        if (SameText(name, m.from)) return m.to;
    return name;
}
