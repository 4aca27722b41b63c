/*
 * Gives the grid printer's classes their published properties and implements the margin defaults,
 * the rich-text string list and the search-and-replace over it. A registration runs once, when the
 * program is loaded, and ties each property name to getter and setter lambdas or member functions,
 * so streaming reads and writes margins, headers and footers, options and units by name.
 * TRichEditStrings presents the paragraphs of a TRichTextDocument as lines. Edits go through the
 * document's selection: select a range, then replace it. Stream loads try one format and, on
 * failure, the other from the same start position. GridTextReplace uses the same selection calls
 * and counts text in the document's units.
 */
#include "gridlib/print/PrnDbggx.h"

#include "rtl/FileUtils.h"
#include "rtl/Filers.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

#include <algorithm>

namespace {

// A margin: a fixed-point number with four decimals, kept only when it is not 2.
TPropInfo margin(const char* name, Currency TPageParams::*value, bool (TPageParams::*stored)() const) {
    // The property is a float holding the Currency's double value. Writing builds a Currency from
    // the double, and the Stored predicate leaves a margin of 2 out of the stream.
    TPropInfo p = MakeProperty<TPageParams>(
        name, TypeInfoOf(tkFloat, "Currency"), [value](TPageParams* page) { return (page->*value).ToDouble(); },
        [value](TPageParams* page, double v) { page->*value = Currency(v); });
    p.Stored = [stored](TObject* o) { return (static_cast<TPageParams*>(o)->*stored)(); };
    return p;
}

// A namespace-scope initialiser, so the registration runs once, before any of these classes is
// streamed; the bool itself is never read.
const bool printPropertiesRegistered = [] {
    using P = TPageParams;
    RegisterPublishedProperties(P::StaticClass(), {margin("BottomMargin", &P::BottomMargin, &P::IsBottomMarginStored),
                                                   margin("LeftMargin", &P::LeftMargin, &P::IsLeftMarginStored),
                                                   margin("RightMargin", &P::RightMargin, &P::IsRightMarginStored),
                                                   margin("TopMargin", &P::TopMargin, &P::IsTopMarginStored)});
    using T = TPageColontitle;
    PTypeInfo strings = ClassTypeInfo(TStrings::StaticClass());
    RegisterPublishedProperties(
        T::StaticClass(),
        {MakeProperty<T>("CenterText", strings, &T::CenterText, &T::SetCenterText),
         MakeProperty<T>("Font", ClassTypeInfo(TFont::StaticClass()), &T::Font, &T::SetFont),
         MakeProperty<T>("LeftText", strings, &T::LeftText, &T::SetLeftText),
         MakeProperty<T>("LineType", EnumTypeInfo("TPageColontitleLineType", {"pcltNon", "pcltSingleLine", "pcltDoubleLine"}),
                         [](T* t) { return t->LineType; }, [](T* t, TPageColontitleLineType v) { t->LineType = v; }, pcltNon),
         MakeProperty<T>("RightText", strings, &T::RightText, &T::SetRightText)});
    using G = TPrintDBGridGx;
    PTypeInfo colontitle = ClassTypeInfo(T::StaticClass());
    // The options as a set: option i is bit i.
    auto options = [](G* g) {
        int bits = 0;
        // For example, pghColored and pghOptimalColWidths set give bits 1<<1 | 1<<4 = 18; reading
        // sets each option from its bit in the same order.
        for (int i = pghFitGridToPageWidth; i <= pghOptimalColWidths; ++i)
            if (g->Options().Contains(static_cast<TPrintDBGridGxOption>(i))) bits |= 1 << i;
        return bits;
    };
    auto setOptions = [](G* g, int bits) {
        TPrintDBGridGxOptions o;
        for (int i = pghFitGridToPageWidth; i <= pghOptimalColWidths; ++i)
            o.Set(static_cast<TPrintDBGridGxOption>(i), (bits & (1 << i)) != 0);
        g->SetOptions(o);
    };
    RegisterPublishedProperties(
        G::StaticClass(),
        {MakeProperty<G>("DBGridGx", ClassTypeInfo(TDBGridGx::StaticClass()), &G::DBGridGx, &G::SetDBGridGx),
         MakeProperty<G>("Options",
                         SetTypeInfo("TPrintDBGridGxOptions", {"pghFitGridToPageWidth", "pghColored", "pghRowAutoStretch",
                                                               "pghFitingByColWidths", "pghOptimalColWidths"}),
                         options, setOptions, 0),
         MakeProperty<G>("Page", ClassTypeInfo(P::StaticClass()), &G::Page, &G::SetPage),
         MakeProperty<G>("PageFooter", colontitle, &G::PageFooter, &G::SetPageFooter),
         MakeProperty<G>("PageHeader", colontitle, &G::PageHeader, &G::SetPageHeader),
         MakeProperty<G>("PrintFontName", TypeInfoOf(tkLString, "String"), &G::PrintFontName, &G::SetPrintFontName),
         MakeProperty<G>("Title", strings, &G::Title, &G::SetTitle),
         MakeProperty<G>("Units", EnumTypeInfo("TMeasureUnits", {"MM", "Inches"}), &G::Units, &G::SetUnits, MM)});
    RegisterClass<G>();
    return true;
}();

}  // namespace

void TPageParams::Assign(TPersistent* source) {
    // Only the four margins are copied from another TPageParams; any other source goes to the base
    // class's Assign.
    if (auto* p = dynamic_cast<TPageParams*>(source)) {
        TopMargin = p->TopMargin;
        BottomMargin = p->BottomMargin;
        LeftMargin = p->LeftMargin;
        RightMargin = p->RightMargin;
        return;
    }
    TPersistent::Assign(source);
}

TRichEditStrings::TRichEditStrings() : doc_(std::make_unique<TRichTextDocument>()) {}

TRichEditStrings::~TRichEditStrings() = default;

int TRichEditStrings::Count() const {
    const int n = doc_->LineCount();
    // A document "a\r\nb\r\n" has three lines, the last of length 0, so the count is 2.
    return n > 0 && doc_->LineLength(n - 1) == 0 ? n - 1 : n;
}

AnsiString TRichEditStrings::Get(int index) const { return doc_->Line(index); }

void TRichEditStrings::Put(int index, const AnsiString& s) {
    if (index < 0) return;
    const int start = doc_->LineStart(index);
    // A negative line start means the line does not exist, and nothing changes.
    if (start < 0) return;
    doc_->SetSelection(start, start + doc_->LineLength(index));
    doc_->ReplaceSelection(s);
}

namespace {
// Characters the document counts for text: a line break of any kind is one.
int documentLength(const AnsiString& text) {
    int n = 0;
    const std::string& s = text.str();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The CR of a CR LF pair is skipped, so the pair counts as one, like a lone CR or LF.
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        // Continuation bytes (10xxxxxx) add nothing, and a four-byte lead byte adds two: "a€" (61
        // E2 82 AC) gives 2.
        if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;  // UTF-16 units, as the document counts
    }
    return n;
}
}  // namespace

void TRichEditStrings::Insert(int index, const AnsiString& s) {
    if (index < 0) return;
    int at = doc_->LineStart(index);
    AnsiString text;
    if (at >= 0) {
        text = s + "\r\n";
    } else {
        const int before = doc_->LineStart(index - 1);
        if (before < 0 || doc_->LineLength(index - 1) == 0) return;
        at = before + doc_->LineLength(index - 1);
        text = "\r\n" + s;
    }
    doc_->SetSelection(at, at);
    doc_->ReplaceSelection(text);
    // After ReplaceSelection the selection ends behind the inserted text: "ab" put at 10 as
    // "ab\r\n" must end at 13.
    if (doc_->SelEnd() != at + documentLength(text)) throw EOutOfResources("Не удалось вставить строку в форматированный текст");
}

void TRichEditStrings::Delete(int index) {
    if (index < 0) return;
    const int start = doc_->LineStart(index);
    if (start < 0) return;
    const int next = doc_->LineStart(index + 1);
    // The selection runs to the start of the next line, so the line's break goes with it; the last
    // line has no next one, and only its text is removed.
    doc_->SetSelection(start, next >= 0 ? next : start + doc_->LineLength(index));
    doc_->ReplaceSelection(AnsiString());
}

void TRichEditStrings::Clear() { doc_->Clear(); }

void TRichEditStrings::SetUpdateState(bool) {
    // The document has no window to redraw.
}

void TRichEditStrings::SetTextStr(const AnsiString& text) { doc_->SetText(text); }

void TRichEditStrings::AddStrings(const TStrings* other) { TStrings::AddStrings(other); }

namespace {

AnsiString readAll(TStream* stream) {
    std::string bytes;
    char buf[4096];
    long long n;
    while ((n = stream->Read(buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    return AnsiString(bytes);
}

// A plain-text stream: UTF-8, or Windows-1251 when it is not valid UTF-8; line breaks of any kind.
bool loadPlain(TRichTextDocument& doc, const AnsiString& bytes) {
    std::string s = bytes.str();
    // Bytes that are not valid UTF-8 are taken as Windows-1251 and converted before the document
    // gets them.
    if (!IsValidUtf8(s)) s = Cp1251ToUtf8(s);
    doc.SetText(AnsiString(s));
    return true;
}

}  // namespace

void TRichEditStrings::LoadFromStream(TStream* stream) {
    // Kept so the second format reads the same bytes as the first.
    const long long start = stream->Position();
    bool loaded = false;
    try {
        const AnsiString bytes = readAll(stream);
        loaded = PlainText ? loadPlain(*doc_, bytes) : doc_->LoadRtf(bytes);
        if (!loaded) {
            // The other format, from where the load began.
            stream->SetPosition(start);
            const AnsiString again = readAll(stream);
            loaded = PlainText ? doc_->LoadRtf(again) : loadPlain(*doc_, again);
        }
    } catch (const EOutOfResources&) {
        throw;
    } catch (const Exception&) {
        loaded = false;
    }
    if (!loaded) throw EOutOfResources("Не удалось загрузить поток");
}

void TRichEditStrings::SaveToStream(TStream* stream) const {
    const AnsiString data = PlainText ? doc_->Text() : doc_->SaveRtf();
    try {
        // The whole text is made before writing, and any write failure becomes EOutOfResources.
        stream->WriteBuffer(data.data(), static_cast<long long>(data.size()));
    } catch (const Exception&) {
        throw EOutOfResources("Не удалось сохранить поток");
    }
}

void TRichEditStrings::LoadFromFile(const AnsiString& fileName) {
    TMemoryStream f;
    // The whole file is read into memory, so both format attempts can go back to its start.
    f.LoadFromFile(fileName);
    LoadFromStream(&f);
}

void TRichEditStrings::SaveToFile(const AnsiString& fileName) const {
    // Made whole in memory first: a file is replaced in one step, never left half written.
    TMemoryStream f;
    SaveToStream(&f);
    f.SaveToFile(fileName);
}

int GridTextReplace(TRichEditStrings* strings, const AnsiString& findText, const AnsiString& replaceText, int start,
                    int length, int options, bool replaceAll) {
    if (!strings || findText.IsEmpty()) return 0;
    TRichTextDocument& doc = strings->Document();
    const bool matchCase = (options & gstMatchCaseGx) != 0;
    // A negative start begins the search at the document's start.
    int from = std::max(0, start);
    // The end of the searched range moves with the text the replacements change.
    int end = length < 0 ? -1 : from + length;
    int count = 0;
    for (;;) {
        const int at = doc.Find(findText, from, end, matchCase);
        if (at < 0) break;
        const int before = doc.Length();
        // Find gives document positions, so the match's length is counted the same way, not in
        // bytes.
        doc.SetSelection(at, at + documentLength(findText));
        doc.ReplaceSelection(replaceText);
        ++count;
        // Go on after the inserted text: a replacement holding its own search text is not
        // searched again.
        from = doc.SelEnd();
        // With the range 0 to 20, replacing "ab" with "xyz" lengthens the text by 1, and the range
        // then ends at 21; with length -1 the search runs to the end anyway.
        if (end >= 0) end += doc.Length() - before;
        if (!replaceAll) break;
    }
    return count;
}
