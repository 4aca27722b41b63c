// Fonts, text output and text layout on the canvas.
#include "gui/CanvasInternal.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QRawFont>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>

namespace gfx {

int CodePoints(const AnsiString& s) {
    int n = 0;
    for (char ch : s.str())
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

namespace {

std::mutex& fontMutex() {
    static std::mutex m;
    return m;
}

// Cell-height-to-em ratio of a family (positive font heights are cell heights).
double cellRatio(const QFont& f) {
    QFont probe(f);
    probe.setPixelSize(1000);
    QFontMetricsF m(probe);
    double cell = m.ascent() + m.descent();
    return cell > 0 ? cell / 1000.0 : 1.15;
}

}  // namespace

namespace {

QFont makeQFont(const TLogFont& lf) {
    QFont q(Q(ResolveFontFamily(lf.FaceName())));
    int family = lf.lfPitchAndFamily & 0xF0;
    switch (family) {
        case FF_ROMAN: q.setStyleHint(QFont::Serif); break;
        case FF_SWISS: q.setStyleHint(QFont::SansSerif); break;
        case FF_MODERN: q.setStyleHint(QFont::TypeWriter); break;
        case FF_SCRIPT: q.setStyleHint(QFont::Cursive); break;
        case FF_DECORATIVE: q.setStyleHint(QFont::Decorative); break;
        default: break;
    }
    if ((lf.lfPitchAndFamily & 0x3) == FIXED_PITCH) q.setFixedPitch(true);
    int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp(lf.lfWeight, 100, 900);
    q.setWeight(static_cast<QFont::Weight>(weight));
    q.setItalic(lf.lfItalic != 0);
    q.setUnderline(lf.lfUnderline != 0);
    q.setStrikeOut(lf.lfStrikeOut != 0);
    // The Windows text functions do not kern.
    q.setKerning(false);
    int px;
    if (lf.lfHeight < 0) px = -lf.lfHeight;
    else if (lf.lfHeight > 0) px = std::max(1, static_cast<int>(std::lround(lf.lfHeight / cellRatio(q))));
    else px = 13;
    q.setPixelSize(std::max(1, px));
    return q;
}

}  // namespace

QFont MakeQFont(const TFont& f) { return makeQFont(*f.Handle()); }

// ---- Plain glyphs --------------------------------------------------------------------------------
// Laying a line of text out (itemizing, shaping) costs far more than drawing its glyphs, and a grid
// measures every cell's text before it draws it. Most of those texts (numbers, dates, names) are
// characters the font draws one glyph each at its own advance: no substitution, no positioning
// applies to them. Such texts are measured and drawn straight from the font's character map, with
// the very glyphs and pen positions the layout would give them; every other text is laid out.
//
// A character is plain in a font when
//   - it is a letter, digit, punctuation mark, symbol or the space, of left-to-right or neutral
//     direction, in U+0020..U+00FF or the Russian letters (no marks, controls or invisible ones);
//   - the font has a glyph for it;
//   - no lookup of a feature the shaper applies by default may start at that glyph (the first
//     glyph coverage of every substitution and positioning lookup, marks of the glyph classes), and
//     the font has no tables of the other shaping model.
// Its advance is the font engine's, rounded to whole pixels when the layout rounds them: a sample
// of characters is laid out once per font, and a font whose sample shows other glyphs, another font
// or other advances than the character map and the engine give has no plain characters. A
// character's glyph and advance are looked up when a text first holds it.
// Kerning, underlines, letter or word spacing and capitals make every character of a font not plain.

constexpr char16_t kPlainFirst = 0x20;
constexpr char16_t kPlainEnd = 0x452;

struct PlainGlyphs {
    std::vector<bool> touched;  // glyphs at which a lookup may apply
    enum class Advances { Exact, Rounded, Whole } advances = Advances::Whole;  // Whole: either way
    // Per character, once looked up: kKnown, with the glyph (0: not plain) in bits 32..62 and the
    // advance in 64ths of a pixel in the low bits. Threads that look one up at once write the same.
    static constexpr std::uint64_t kKnown = 1ULL << 63;
    mutable std::array<std::atomic<std::uint64_t>, kPlainEnd - kPlainFirst> known{};
};

namespace {

// Glyphs at which a lookup of the font's layout tables may apply.
class LayoutCoverage {
public:
    explicit LayoutCoverage(bool kerning) : kerning_(kerning), touched_(65536, false) {}
    bool Touched(std::uint32_t glyph) const { return glyph >= touched_.size() || touched_[glyph]; }
    std::vector<bool> TakeTouched() { return std::move(touched_); }
    // False when the table cannot be read the way this scan expects.
    bool Scan(const QByteArray& table, bool substitution) {
        if (table.isEmpty()) return true;
        data_ = reinterpret_cast<const uchar*>(table.constData());
        size_ = table.size();
        sub_ = substitution;
        ok_ = true;
        const unsigned minor = u16(2);
        if (u16(0) != 1 || (minor == 1 && size_ >= 14 && u32(10) != 0)) return false;  // feature variations
        const qsizetype features = u16(6), lookups = u16(8);
        const unsigned featureCount = u16(features), lookupCount = u16(lookups);
        std::vector<bool> used(lookupCount, false);
        for (unsigned i = 0; i < featureCount && ok_; ++i) {
            const qsizetype record = features + 2 + 6 * qsizetype(i);
            if (!need(record, 6)) break;
            const char tag[5] = {char(data_[record]), char(data_[record + 1]), char(data_[record + 2]),
                                 char(data_[record + 3]), 0};
            if (offByDefault(tag)) continue;
            const qsizetype feature = features + u16(record + 4);
            const unsigned n = u16(feature + 2);
            for (unsigned k = 0; k < n && ok_; ++k) {
                const unsigned index = u16(feature + 4 + 2 * qsizetype(k));
                if (index < lookupCount) used[index] = true;
            }
        }
        for (unsigned i = 0; i < lookupCount && ok_; ++i)
            if (used[i]) lookup(lookups + u16(lookups + 2 + 2 * qsizetype(i)));
        return ok_;
    }
    // Glyphs of the mark class (the shaper gives them no advance).
    bool ScanMarks(const QByteArray& gdef) {
        if (gdef.isEmpty()) return true;
        data_ = reinterpret_cast<const uchar*>(gdef.constData());
        size_ = gdef.size();
        ok_ = true;
        const unsigned offset = u16(4);
        if (offset == 0) return ok_;
        const qsizetype classes = offset;
        const unsigned format = u16(classes);
        if (format == 1) {
            const unsigned start = u16(classes + 2), count = u16(classes + 4);
            for (unsigned i = 0; i < count && ok_; ++i)
                if (u16(classes + 6 + 2 * qsizetype(i)) == 3) mark(start + i);
        } else if (format == 2) {
            const unsigned ranges = u16(classes + 2);
            for (unsigned i = 0; i < ranges && ok_; ++i) {
                const qsizetype r = classes + 4 + 6 * qsizetype(i);
                if (u16(r + 4) != 3) continue;
                for (unsigned g = u16(r), e = u16(r + 2); g <= e && ok_; ++g) mark(g);
            }
        } else {
            ok_ = false;
        }
        return ok_;
    }

private:
    bool offByDefault(const char* tag) const {
        // Features the shaper applies only when asked (or only to vertical text, or around a
        // fraction slash, which is no plain character).
        static const char* const off[] = {
            "aalt", "afrc", "c2pc", "c2sc", "case", "cpsp", "dlig", "dnom", "expt", "frac", "fwid", "halt",
            "hist", "hkna", "hlig", "hngl", "hojo", "hwid", "jalt", "jp04", "jp78", "jp83", "jp90", "lnum",
            "nalt", "nlck", "numr", "onum", "ordn", "ornm", "palt", "pcap", "pkna", "pnum", "pwid", "qwid",
            "ruby", "salt", "sinf", "smcp", "smpl", "subs", "sups", "swsh", "titl", "tnum", "trad", "twid",
            "unic", "vert", "vhal", "vkna", "vpal", "vrt2", "vrtr", "zero"};
        for (const char* t : off)
            if (std::equal(t, t + 4, tag)) return true;
        if ((tag[0] == 's' && tag[1] == 's') || (tag[0] == 'c' && tag[1] == 'v'))
            return tag[2] >= '0' && tag[2] <= '9' && tag[3] >= '0' && tag[3] <= '9';
        return !kerning_ && std::equal(tag, tag + 4, "kern");
    }
    bool need(qsizetype at, qsizetype n) {
        if (at < 0 || at + n > size_) ok_ = false;
        return ok_;
    }
    unsigned u16(qsizetype at) { return need(at, 2) ? unsigned(data_[at]) << 8 | data_[at + 1] : 0; }
    std::uint32_t u32(qsizetype at) { return need(at, 4) ? std::uint32_t(u16(at)) << 16 | u16(at + 2) : 0; }
    void mark(unsigned glyph) {
        if (glyph < touched_.size()) touched_[glyph] = true;
    }
    void coverage(qsizetype at) {
        const unsigned format = u16(at);
        if (format == 1) {
            const unsigned n = u16(at + 2);
            for (unsigned i = 0; i < n && ok_; ++i) mark(u16(at + 4 + 2 * qsizetype(i)));
        } else if (format == 2) {
            const unsigned n = u16(at + 2);
            for (unsigned i = 0; i < n && ok_; ++i) {
                const qsizetype r = at + 4 + 6 * qsizetype(i);
                for (unsigned g = u16(r), e = u16(r + 2); g <= e && ok_; ++g) mark(g);
            }
        } else {
            ok_ = false;
        }
    }
    void lookup(qsizetype at) {
        const unsigned type = u16(at), count = u16(at + 4);
        for (unsigned i = 0; i < count && ok_; ++i) subtable(type, at + u16(at + 6 + 2 * qsizetype(i)));
    }
    // The glyphs at which a subtable may start: its first coverage (for mark attachments, the marks').
    void subtable(unsigned type, qsizetype at) {
        const unsigned extension = sub_ ? 7 : 9;
        if (type == extension) {
            if (u16(at) != 1) {
                ok_ = false;
                return;
            }
            const unsigned inner = u16(at + 2);
            if (inner == extension) {
                ok_ = false;
                return;
            }
            subtable(inner, at + static_cast<qsizetype>(u32(at + 4)));
            return;
        }
        const unsigned context = sub_ ? 5 : 7, chained = sub_ ? 6 : 8;
        const unsigned format = u16(at);
        if (type == context && format == 3) {
            if (u16(at + 2) > 0) coverage(at + u16(at + 6));
            return;
        }
        if (type == chained && format == 3) {
            const qsizetype input = at + 4 + 2 * qsizetype(u16(at + 2));
            if (u16(input) > 0) coverage(at + u16(input + 2));
            return;
        }
        if (type < 1 || type > 8) {
            ok_ = false;
            return;
        }
        // Every other kind keeps its (first, or mark) coverage right after its format.
        coverage(at + u16(at + 2));
    }

    bool kerning_;
    std::vector<bool> touched_;
    const uchar* data_ = nullptr;
    qsizetype size_ = 0;
    bool sub_ = true;
    bool ok_ = true;
};

bool plainCharacter(char16_t ch) {
    // Latin-1 and the Russian letters: the characters of the texts drawn here. Each further one costs
    // the loading of its glyph when the font is first resolved.
    if (!((ch >= kPlainFirst && ch < 0x100) || (ch >= 0x410 && ch < 0x450) || ch == 0x401 || ch == 0x451))
        return false;
    const QChar c(ch);
    switch (c.category()) {
        case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier: case QChar::Letter_Other: case QChar::Number_DecimalDigit:
        case QChar::Number_Letter: case QChar::Number_Other: case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash: case QChar::Punctuation_Open: case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote: case QChar::Punctuation_FinalQuote: case QChar::Punctuation_Other:
        case QChar::Symbol_Math: case QChar::Symbol_Currency: case QChar::Symbol_Modifier: case QChar::Symbol_Other:
            break;
        default:
            if (ch != u' ') return false;
    }
    switch (c.direction()) {
        case QChar::DirL: case QChar::DirEN: case QChar::DirES: case QChar::DirET: case QChar::DirCS:
        case QChar::DirWS: case QChar::DirON:
            return true;
        default:
            return false;
    }
}

std::shared_ptr<const PlainGlyphs> findPlainGlyphs(const QFont& f) {
    if (f.kerning() || f.underline() || f.strikeOut() || f.overline() || f.letterSpacing() != 0 ||
        f.wordSpacing() != 0 || f.capitalization() != QFont::MixedCase)
        return nullptr;
    auto pg = std::make_shared<PlainGlyphs>();
    // This thread's engine, for the tables and the sample only: the font keeps none.
    const QRawFont raw = QRawFont::fromFont(f);
    if (!raw.isValid()) return nullptr;
    for (const char* other : {"morx", "mort", "kerx", "trak"})
        if (!raw.fontTable(other).isEmpty()) return nullptr;
    LayoutCoverage cover(f.kerning());
    if (!cover.Scan(raw.fontTable("GSUB"), true) || !cover.Scan(raw.fontTable("GPOS"), false) ||
        !cover.ScanMarks(raw.fontTable("GDEF")))
        return nullptr;
    // The sample: digits, signs and a few letters of both scripts, as numbers, dates and names
    // hold them. Its glyphs must be the character map's, in this font, at the engine's advances,
    // rounded or not.
    QString sample;
    QList<quint32> expected;
    const QString wanted = QStringLiteral("0123456789 .,:;-+/()%eEWilmw\u00b0\u00b1\u0416\u0428\u0436\u0448\u0430\u044f");
    const QList<quint32> wantedGlyphs = raw.glyphIndexesForString(wanted);
    if (wantedGlyphs.size() != wanted.size()) return nullptr;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (wantedGlyphs[i] == 0 || cover.Touched(wantedGlyphs[i]) || !plainCharacter(wanted[i].unicode())) continue;
        sample += wanted[i];
        expected.push_back(wantedGlyphs[i]);
    }
    if (sample.isEmpty()) return nullptr;
    const QList<QPointF> rawAdvances = raw.advancesForGlyphIndexes(expected);
    if (rawAdvances.size() != expected.size()) return nullptr;
    QTextLayout layout(sample, f);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid() || line.textLength() != sample.size()) return nullptr;
    struct Placed {
        double x;
        quint32 glyph;
    };
    std::vector<Placed> placed;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont used = run.rawFont();
        if (used.familyName() != raw.familyName() || used.styleName() != raw.styleName() ||
            used.pixelSize() != raw.pixelSize())
            return nullptr;
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (indexes.size() != positions.size()) return nullptr;
        for (qsizetype i = 0; i < indexes.size(); ++i) placed.push_back({positions[i].x(), indexes[i]});
    }
    if (placed.size() != static_cast<std::size_t>(sample.size())) return nullptr;
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
    bool exact = true, rounded = true, whole = true;
    const double end = line.horizontalAdvance();
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const qsizetype i = static_cast<qsizetype>(k);
        if (placed[k].glyph != expected[i] || rawAdvances[i].y() != 0) return nullptr;
        const double next = k + 1 < placed.size() ? placed[k + 1].x : end;
        const double laid = (next - placed[k].x) * 64;
        const double engine = rawAdvances[i].x() * 64;
        if (laid != std::floor(laid) || engine != std::floor(engine)) return nullptr;
        const long long a = static_cast<long long>(engine);
        exact = exact && laid == engine;
        rounded = rounded && laid == static_cast<double>((a + 32) & ~63LL);
        whole = whole && a % 64 == 0;
    }
    if (!exact && !rounded) return nullptr;
    pg->advances = whole ? PlainGlyphs::Advances::Whole : exact ? PlainGlyphs::Advances::Exact
                                                               : PlainGlyphs::Advances::Rounded;
    pg->touched = cover.TakeTouched();
    return pg;
}

}  // namespace

namespace {

std::atomic<std::uint64_t> fontSerial{0};

// A font's engines: as the font draws on screen, and its outlines without hinting (as paper has them).
enum class Engine { Drawing, Outlines };

// The toolkit's font engines belong to the thread that made them: a thread's font faces are freed
// when it ends, and an engine kept beyond that draws from freed memory. So a font keeps no engine;
// each thread takes its own, kept in the thread and dropped with it (before the toolkit frees the
// thread's faces), found by the font's serial, which no other font is ever given.
QRawFont ThreadEngine(const FontInfo& fi, Engine kind) {
    struct Kept {
        std::uint64_t key = 0;
        QRawFont raw;
    };
    thread_local Kept last;
    thread_local std::unordered_map<std::uint64_t, QRawFont> kept;
    const std::uint64_t key = fi.serial << 1 | (kind == Engine::Outlines ? 1 : 0);
    if (last.key == key) return last.raw;
    auto it = kept.find(key);
    if (it == kept.end()) {
        // Fonts come and go (the resolved fonts are a bounded cache too): a thread keeps the
        // engines of the fonts it used lately.
        if (kept.size() >= 64) kept.clear();
        QRawFont raw;
        if (kind == Engine::Outlines) {
            // The outlines as they are: paper has no hinting.
            QFont unhinted(fi.font);
            unhinted.setHintingPreference(QFont::PreferNoHinting);
            raw = QRawFont::fromFont(unhinted);
        } else {
            raw = QRawFont::fromFont(fi.font);
        }
        it = kept.emplace(key, std::move(raw)).first;
    }
    last = Kept{key, it->second};
    return last.raw;
}

// A character's glyph and advance, looked up on first use (see PlainGlyphs::known).
std::uint64_t plainGlyph(const FontInfo& fi, char16_t ch) {
    const PlainGlyphs& pg = *fi.plain;
    std::atomic<std::uint64_t>& slot = pg.known[ch - kPlainFirst];
    std::uint64_t v = slot.load(std::memory_order_relaxed);
    if (v & PlainGlyphs::kKnown) return v;
    v = PlainGlyphs::kKnown;
    if (plainCharacter(ch)) {
        const QRawFont raw = ThreadEngine(fi, Engine::Drawing);
        const QList<quint32> glyph = raw.glyphIndexesForString(QString(QChar(ch)));
        if (glyph.size() == 1 && glyph[0] != 0 && glyph[0] < pg.touched.size() && !pg.touched[glyph[0]]) {
            const QList<QPointF> advance = raw.advancesForGlyphIndexes(glyph);
            const double engine = advance.size() == 1 ? advance[0].x() * 64 : -1;
            if (advance.size() == 1 && advance[0].y() == 0 && engine >= 0 && engine <= (1 << 20) &&
                engine == std::floor(engine)) {
                const long long a = static_cast<long long>(engine);
                const bool fraction = a % 64 != 0;
                if (!fraction || pg.advances != PlainGlyphs::Advances::Whole) {
                    const long long laid = pg.advances == PlainGlyphs::Advances::Rounded ? (a + 32) & ~63LL : a;
                    v |= std::uint64_t(glyph[0]) << 32 | std::uint64_t(laid);
                }
            }
        }
    }
    slot.store(v, std::memory_order_relaxed);
    return v;
}

}  // namespace

// The glyph index of each character and the whole text's width, when every character is plain;
// advances (in 64ths of a pixel) too when asked for.
template <class Glyphs>
bool PlainRun(const FontInfo& fi, const QString& s, Glyphs* glyphs, int& width, Glyphs* advances = nullptr) {
    if (!fi.plain) return false;
    // In 64ths of a pixel, as the layout adds advances up: a long text in a large font passes the
    // int range in these units well before its width in pixels does.
    long long sum = 0;
    for (const QChar c : s) {
        const char16_t ch = c.unicode();
        if (ch < kPlainFirst || ch >= kPlainEnd) return false;
        const std::uint64_t v = plainGlyph(fi, ch);
        const auto g = static_cast<std::uint32_t>((v >> 32) & 0x7FFFFFFF);
        if (g == 0) return false;
        const auto a = static_cast<int>(v & 0xFFFFFFFF);
        if (glyphs) glyphs->push_back(g);
        if (advances) advances->push_back(static_cast<quint32>(a));
        sum += a;
    }
    // Rounded half up, as the layout's width is; a width no int holds is the widest one.
    width = static_cast<int>(std::min<long long>((sum + 32) >> 6, std::numeric_limits<int>::max()));
    return true;
}

int TextWidth(const FontInfo& fi, const QString& text) {
    int width = 0;
    if (PlainRun<QVarLengthArray<quint32, 1>>(fi, text, nullptr, width)) return width;
    return fi.Advance(text);
}

FontInfo::FontInfo(const QFont& f) : font(f), metrics(f), plain(findPlainGlyphs(f)), serial(++fontSerial) {
    ascent = metrics.ascent();
    descent = metrics.descent();
    height = ascent + descent;
    internalLeading = std::max(0, height - f.pixelSize());
    externalLeading = std::max(0, metrics.leading());
    aveCharWidth = metrics.averageCharWidth();
    maxCharWidth = metrics.maxWidth();
}

FontInfo::~FontInfo() = default;

int FontInfo::Advance(const QString& s) const {
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = widths_.find(s);
        if (it != widths_.end()) return it->second;
    }
    const int w = metrics.horizontalAdvance(s);
    std::lock_guard<std::mutex> g(mutex_);
    if (widths_.size() >= 4096) widths_.clear();
    widths_.emplace(s, w);
    return w;
}

// The characters below this one that a font's reach is kept for: Latin, Greek and Cyrillic.
constexpr char16_t kReachChars = 0x0530;

struct GlyphReach {
    struct Char {
        bool known = false;
        bool own = false;     // the font has a glyph for it
        bool ink = false;     // the glyph leaves ink (a space does not)
        bool mark = false;    // a combining mark, which the shaper places against the glyph before it
        float left = 0;       // ink left of the pen (negative: overhang to the left)
        float right = 0;      // ink right of the advance (positive: overhang)
        float up = 0;         // ink above the baseline
        float down = 0;       // ink below the baseline
    };
    bool outlines = false;  // the font's outlines can be read
    bool synthesizedBold = false;
    std::vector<Char> chars = std::vector<Char>(kReachChars);
};

GlyphReach& FontInfo::reach() const {
    std::call_once(reachOnce_, [this] {
        auto r = std::make_unique<GlyphReach>();
        const QRawFont raw = ThreadEngine(*this, Engine::Outlines);
        r->outlines = raw.isValid();
        // The weight class of the face itself (OS/2 table): a bold font drawn with a lighter face
        // is thickened as it is drawn.
        const QByteArray os2 = r->outlines ? raw.fontTable("OS/2") : QByteArray();
        const int weightClass =
            os2.size() >= 6 ? (static_cast<unsigned char>(os2[4]) << 8 | static_cast<unsigned char>(os2[5])) : 0;
        r->synthesizedBold = font.bold() && weightClass < 600;
        reach_ = std::move(r);
    });
    return *reach_;
}

QRectF FontInfo::InkBound(const QString& s, double x, double y, int width) const {
    // Decorations and slanted faces reach beyond the glyphs' boxes.
    if (s.isEmpty() || font.underline() || font.strikeOut() || font.italic()) return {};
    GlyphReach& r = reach();
    if (!r.outlines) return {};
    double left = 1e9, right = -1e9, up = -1e9, down = -1e9;
    std::optional<QRawFont> raw;  // this thread's, taken when a character is first met
    std::lock_guard<std::mutex> g(mutex_);
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u >= kReachChars) return {};
        GlyphReach::Char& c = r.chars[u];
        if (!c.known) {
            c.known = true;
            if (!raw) raw = ThreadEngine(*this, Engine::Outlines);
            c.mark = QChar::isMark(char32_t(u));
            c.own = raw->supportsCharacter(QChar(u));
            if (c.own) {
                const QList<quint32> glyphs = raw->glyphIndexesForString(QString(QChar(u)));
                const QList<QPointF> advance = raw->advancesForGlyphIndexes(glyphs);
                if (glyphs.size() == 1 && advance.size() == 1) {
                    const QRectF box = raw->boundingRect(glyphs[0]);
                    c.ink = !box.isEmpty();
                    c.left = static_cast<float>(box.left());
                    c.right = static_cast<float>(box.right() - advance[0].x());
                    c.up = static_cast<float>(-box.top());
                    c.down = static_cast<float>(box.bottom());
                } else {
                    c.own = false;
                }
            }
        }
        // A character another font draws reaches as far as that font's glyphs do; a mark is raised
        // above its base (and above the marks before it) wherever its own box lies.
        if (!c.own || c.mark) return {};
        if (!c.ink) continue;
        // Each glyph's pen lies between x and the end of the text less its advance.
        left = std::min<double>(left, c.left);
        right = std::max<double>(right, c.right);
        up = std::max<double>(up, c.up);
        down = std::max<double>(down, c.down);
    }
    if (left > 1e8) return {};  // blanks only: nothing to place
    // The boxes are whole pixels around the outlines; the drawn text may be half a pixel wider
    // than its rounded width; a bold face the font lacks is thickened as it is drawn.
    const double slack = r.synthesizedBold ? font.pixelSize() / 16.0 : 0;
    const double base = y + ascent;
    return QRectF(QPointF(x + left - slack, base - up - slack),
                  QPointF(x + width + 0.5 + right + slack, base + down + slack));
}

std::vector<double> FontInfo::CharAdvances(const QString& s) const {
    std::vector<double> out;
    const QRawFont raw = ThreadEngine(*this, Engine::Outlines);
    if (!raw.isValid()) return out;
    const QList<quint32> glyphs = raw.glyphIndexesForString(s);
    if (glyphs.size() != s.size()) return out;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    out.reserve(static_cast<std::size_t>(advances.size()));
    for (const QPointF& a : advances) out.push_back(a.x());
    return out;
}

namespace {

std::shared_ptr<const FontInfo> resolveFont(const TLogFont& lf) {
    std::string key = lf.FaceName().str();
    key += '|' + std::to_string(lf.lfHeight) + '|' + std::to_string(lf.lfWeight) + '|' +
           std::to_string(lf.lfItalic) + std::to_string(lf.lfUnderline) + std::to_string(lf.lfStrikeOut) + '|' +
           std::to_string(lf.lfPitchAndFamily);
    std::lock_guard<std::mutex> g(fontMutex());
    static std::map<std::string, std::shared_ptr<const FontInfo>> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (cache.size() > 512) cache.clear();
    auto info = std::make_shared<const FontInfo>(makeQFont(lf));
    cache.emplace(key, info);
    return info;
}

}  // namespace

std::shared_ptr<const FontInfo> ResolveFont(const TFont& f) {
    HFONT h = f.Handle();
    // Fonts of the same properties share their handle, and grids ask for one font cell after cell:
    // the fonts this thread resolved last are found by their handle (kept, so never another's).
    struct Resolved {
        HFONT handle;
        std::shared_ptr<const FontInfo> info;
    };
    thread_local std::array<Resolved, 4> recent;
    thread_local std::size_t next = 0;
    for (const Resolved& r : recent)
        if (r.handle == h) return r.info;
    auto info = resolveFont(*h);
    recent[next++ % recent.size()] = Resolved{h, info};
    return info;
}

}  // namespace gfx

QFont ToQFont(const TFont& f) { return gfx::MakeQFont(f); }

// ---- Metrics -------------------------------------------------------------------------------------
namespace {
bool fixedMetrics(const TCanvas& c) { return c.Recorder() && c.Recorder()->FixedMetrics; }
}  // namespace

TTextMetric TCanvasAccess::Metrics(TCanvas& c) {
    TTextMetric tm;
    if (fixedMetrics(c)) {
        const TCanvasRecorder& r = *c.Recorder();
        tm.tmHeight = r.LineHeight;
        tm.tmDescent = r.LineHeight / 4;
        tm.tmAscent = r.LineHeight - tm.tmDescent;
        tm.tmInternalLeading = r.InternalLeading;
        tm.tmExternalLeading = r.ExternalLeading;
        tm.tmAveCharWidth = r.CharWidth;
        tm.tmMaxCharWidth = r.CharWidth;
        tm.tmWeight = c.font_->Weight();
        tm.tmCharSet = c.font_->Charset();
        tm.tmPitchAndFamily = 0x02 | 0x04;
        return tm;
    }
    auto fi = gfx::ResolveFont(*c.font_);
    tm.tmHeight = fi->height;
    tm.tmAscent = fi->ascent;
    tm.tmDescent = fi->descent;
    tm.tmInternalLeading = fi->internalLeading;
    tm.tmExternalLeading = fi->externalLeading;
    tm.tmAveCharWidth = fi->aveCharWidth;
    tm.tmMaxCharWidth = fi->maxCharWidth;
    tm.tmWeight = c.font_->Weight();
    TFontStyles st = c.font_->Style();
    tm.tmItalic = st.Contains(fsItalic);
    tm.tmUnderlined = st.Contains(fsUnderline);
    tm.tmStruckOut = st.Contains(fsStrikeOut);
    tm.tmCharSet = c.font_->Charset();
    // Bit 0 set means a variable pitch; outline (2) and TrueType (4) fonts.
    tm.tmPitchAndFamily = static_cast<std::uint8_t>((fi->font.fixedPitch() ? 0 : 0x01) | 0x02 | 0x04 |
                                                    (c.font_->Handle()->lfPitchAndFamily & 0xF0));
    return tm;
}

TSize TCanvasAccess::Extent(TCanvas& c, const AnsiString& text) {
    if (fixedMetrics(c)) {
        const TCanvasRecorder& r = *c.Recorder();
        return TSize(gfx::CodePoints(text) * r.CharWidth, r.LineHeight);
    }
    auto fi = gfx::ResolveFont(*c.font_);
    return TSize(gfx::TextWidth(*fi, gfx::Q(text)), fi->height);
}

TSize TCanvas::TextExtent(const AnsiString& text) { return TCanvasAccess::Extent(*this, text); }

// ---- One line of text ----------------------------------------------------------------------------
void TCanvasAccess::TextRun(TCanvas& c, int x, int y, const AnsiString& text, const QRect* clipRect,
                            int underlineChar, bool rtl) {
    if (!c.device_ || c.device_->DrawsNothing()) return;
    TextRun(c, x, y, gfx::Q(text), -1, clipRect, underlineChar, rtl);
}

void TCanvasAccess::TextRun(TCanvas& c, int x, int y, const QString& q, int width, const QRect* clipRect,
                            int underlineChar, bool rtl) {
    if (!c.device_ || c.device_->DrawsNothing()) return;
    std::vector<QRect> clip = ClipRects(c);
    if (clipRect) {
        std::vector<QRect> cut;
        for (const QRect& r : clip) {
            QRect i = r.intersected(*clipRect);
            if (!i.isEmpty()) cut.push_back(i);
        }
        clip.swap(cut);
    }
    if (clip.empty()) return;

    auto fi = gfx::ResolveFont(*c.font_);
    gfx::TextRun run;
    // A text of plain characters only is measured from its glyphs, without a layout.
    int plainWidth = 0;
    if (!rtl && c.font_->Orientation() == 0 && gfx::PlainRun(*fi, q, &run.glyphs, plainWidth, &run.advances)) {
        run.plain = fi;
    } else {
        run.glyphs.clear();
        run.advances.clear();
    }
    const int w = width >= 0 ? width : run.plain ? plainWidth : fi->Advance(q), h = fi->height;
    const double angle = c.font_->Orientation() / 10.0;
    const double rad = angle * std::numbers::pi / 180.0;
    const double cs = std::cos(rad), sn = std::sin(rad);

    // The reference point's place on the text cell, by the text alignment.
    double ox = 0, oy = 0;
    const unsigned ha = c.textAlign_ & 6u, va = c.textAlign_ & 24u;
    if (ha == TA_CENTER) ox = -w / 2;
    else if (ha == TA_RIGHT) ox = -w;
    if (va == TA_BASELINE) oy = -fi->ascent;
    else if (va == TA_BOTTOM) oy = -h;

    // A point of the text's own frame on the canvas (the frame turns counter-clockwise).
    auto place = [&](double u, double v) {
        return QPointF(x + u * cs + v * sn, y - u * sn + v * cs);
    };

    if (c.bkMode_ == OPAQUE && w > 0) {
        gfx::SpanSet cell;
        if (c.font_->Orientation() % 3600 == 0) {
            for (int yy = y + int(oy); yy < y + int(oy) + h; ++yy) cell.Span(yy, x + int(ox), x + int(ox) + w);
        } else {
            QPointF p[4] = {place(ox, oy), place(ox + w, oy), place(ox + w, oy + h), place(ox, oy + h)};
            TPoint pts[4];
            for (int i = 0; i < 4; ++i)
                pts[i] = TPoint(static_cast<int>(std::lround(p[i].x())), static_cast<int>(std::lround(p[i].y())));
            int n = 4;
            const gfx::Window win = Window(c);
            gfx::FillPolygons(pts, &n, 1, false, cell, &win);
        }
        gfx::Paint bg;
        bg.color = gfx::ToRgb(c.bkColor_);
        gfx::ClipSink sink(c.device_, clip, bg);
        cell.Emit(sink);
    }

    run.text = q;
    run.font = fi->font;
    run.colour = QColor::fromRgb(0xFF000000u | gfx::ToRgb(c.textColor_));
    run.origin = QPointF(x, y);
    run.angle = angle;
    run.baseline = QPointF(ox, oy + fi->ascent);
    run.cell = QRectF(ox, oy, w, h);
    run.rtl = rtl;
    // A clip only where the text (with room for overhangs) may reach beyond the drawable area.
    // (The corners' bounds are taken by hand: the toolkit's union skips empty rectangles, so uniting the
    // corners as points would keep only the last one.)
    const QPointF corners[4] = {place(ox, oy), place(ox + w, oy), place(ox + w, oy + h), place(ox, oy + h)};
    double l = corners[0].x(), r = l, t = corners[0].y(), b = t;
    for (const QPointF& p : corners) {
        l = std::min(l, p.x());
        r = std::max(r, p.x());
        t = std::min(t, p.y());
        b = std::max(b, p.y());
    }
    run.ink = QRectF(QPointF(l, t), QPointF(r, b)).adjusted(-h, -h / 2.0, h, h / 2.0);
    // On paper the glyphs' own reach decides, where it is known.
    if (angle == 0 && !rtl && underlineChar < 0 && c.device_->Caps().VectorLines)
        run.glyphInk = fi->InkBound(q, x + ox, y + oy, w);
    if (underlineChar >= 0 && underlineChar < q.size()) {
        int a = fi->metrics.horizontalAdvance(q.left(underlineChar));
        int cw = fi->metrics.horizontalAdvance(q.mid(underlineChar, 1));
        run.underline = QRectF(ox + a, oy + fi->ascent + 1, cw, 1);
    }
    run.clip = std::move(clip);
    c.device_->DrawRun(run);
}

namespace gfx {

void PaintTextRun(QPainter& p, const TextRun& run, bool paper) {
    ClipUnlessInside(p, paper && !run.glyphInk.isNull() ? run.glyphInk : run.ink, run.clip);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(run.colour);
    p.translate(run.origin);
    if (run.angle != 0) p.rotate(-run.angle);
    // Glyph runs take the raster engine's own path for text, at the very positions, only on a
    // raster device moved by whole pixels (printers and scaled mappings get their text as text).
    const QTransform& device = p.deviceTransform();
    if (run.plain && !paper && p.layoutDirection() != Qt::RightToLeft && p.paintEngine() &&
        p.paintEngine()->type() == QPaintEngine::Raster && device.type() <= QTransform::TxTranslate &&
        device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy())) {
        // The pen positions the layout gives: each glyph at the sum of the advances before it (in
        // 64ths of a pixel, so a wide enough text passes the int range).
        QVarLengthArray<QPointF, 64> at(run.glyphs.size());
        long long pen = 0;
        for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
            at[i] = QPointF(pen / 64.0, 0);
            pen += static_cast<int>(run.advances[i]);
        }
        QGlyphRun glyphs;
        glyphs.setRawFont(ThreadEngine(*run.plain, Engine::Drawing));
        glyphs.setRawData(run.glyphs.constData(), at.constData(), static_cast<int>(run.glyphs.size()));
        p.drawGlyphRun(run.baseline, glyphs);
    } else if (run.rtl) {
        p.setFont(run.font);
        // Right-to-left reading order: neutral characters take the direction of the paragraph.
        p.drawText(run.cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextForceRightToLeft, run.text);
    } else {
        p.setFont(run.font);
        p.drawText(run.baseline, run.text);
    }
    if (!run.underline.isNull()) p.fillRect(run.underline, run.colour);
}

}  // namespace gfx

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::TextOut);
    op.Points = {TPoint(x, y)};
    op.Text = text;
    const int width = TextExtent(text).cx;
    const bool skip = TCanvasAccess::Record(*this, std::move(op));
    if (!skip && TCanvasAccess::Begin(*this)) {
        TCanvasAccess::TextRun(*this, x, y, text, nullptr);
        TCanvasAccess::End(*this);
    }
    penPos_ = TPoint(x + width, y);
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::TextRect);
    op.Rect = r;
    op.Points = {TPoint(x, y)};
    op.Text = text;
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    QRect box(r.Left, r.Top, r.Width(), r.Height());
    if (brush_->Style() != bsClear && !r.IsEmpty()) {
        gfx::SpanSet s;
        TCanvasAccess::RectSpans(*this, r, s);
        gfx::Paint bg;
        bg.color = gfx::ToRgb(bkColor_);
        TCanvasAccess::Fill(*this, s, bg);
    }
    if (!r.IsEmpty()) TCanvasAccess::TextRun(*this, x, y, text, &box);
    TCanvasAccess::End(*this);
}

// ---- Windows text functions ----------------------------------------------------------------------
bool ExtTextOut(HDC dc, int x, int y, unsigned options, const TRect* rect, const AnsiString& text0, int count) {
    if (!dc) return false;
    AnsiString text = count < 0 ? text0 : AnsiString(text0.str().substr(0, static_cast<std::size_t>(count)));
    TCanvasOp op = TCanvasAccess::Op(*dc, TCanvasOpKind::ExtTextOut);
    op.Points = {TPoint(x, y)};
    if (rect) op.Rect = *rect;
    op.Text = text;
    op.Values = {static_cast<int>(options)};
    if (TCanvasAccess::Record(*dc, std::move(op))) return true;
    if (!TCanvasAccess::Begin(*dc)) return true;
    QRect box;
    if (rect) box = QRect(rect->Left, rect->Top, rect->Width(), rect->Height());
    if ((options & ETO_OPAQUE) && rect && !rect->IsEmpty()) {
        gfx::SpanSet s;
        TCanvasAccess::RectSpans(*dc, *rect, s);
        gfx::Paint bg;
        bg.color = gfx::ToRgb(dc->BkColor());
        TCanvasAccess::Fill(*dc, s, bg);
    }
    const bool clipped = (options & ETO_CLIPPED) && rect;
    if (!clipped || !rect->IsEmpty())
        TCanvasAccess::TextRun(*dc, x, y, text, clipped ? &box : nullptr, -1, (options & ETO_RTLREADING) != 0);
    TCanvasAccess::End(*dc);
    return true;
}

bool TextOut(HDC dc, int x, int y, const AnsiString& text, int count) {
    return ExtTextOut(dc, x, y, 0, nullptr, text, count);
}

bool GetTextExtentPoint32(HDC dc, const AnsiString& text, int count, TSize& size) {
    if (!dc) return false;
    AnsiString t = count < 0 ? text : AnsiString(text.str().substr(0, static_cast<std::size_t>(count)));
    size = TCanvasAccess::Extent(*dc, t);
    return true;
}

bool GetTextMetrics(HDC dc, TTextMetric& tm) {
    if (!dc) return false;
    tm = TCanvasAccess::Metrics(*dc);
    return true;
}

unsigned GetOutlineTextMetrics(HDC dc, unsigned size, TOutlineTextMetric* otm) {
    if (!dc) return 0;
    TOutlineTextMetric m;
    m.otmTextMetrics = TCanvasAccess::Metrics(*dc);
    m.otmAscent = m.otmTextMetrics.tmAscent;
    m.otmDescent = -m.otmTextMetrics.tmDescent;
    m.otmLineGap = m.otmTextMetrics.tmExternalLeading;
    m.otmEMSquare = 2048;
    auto fi = gfx::ResolveFont(*dc->Font());
    QRawFont raw = QRawFont::fromFont(fi->font);
    if (raw.isValid()) {
        m.otmEMSquare = static_cast<unsigned>(raw.unitsPerEm());
        // The italic angle is a 16.16 fixed-point number at offset 4 of the 'post' table.
        QByteArray post = raw.fontTable("post");
        if (post.size() >= 8) {
            const auto* b = reinterpret_cast<const unsigned char*>(post.constData());
            std::int32_t fixed = static_cast<std::int32_t>(std::uint32_t(b[4]) << 24 | std::uint32_t(b[5]) << 16 |
                                                           std::uint32_t(b[6]) << 8 | b[7]);
            double deg = fixed / 65536.0;
            m.otmItalicAngle = static_cast<int>(std::lround(deg * 10));
            if (deg != 0) {
                m.otmsCharSlopeRise = static_cast<int>(m.otmEMSquare);
                m.otmsCharSlopeRun =
                    static_cast<int>(std::lround(-std::tan(deg * std::numbers::pi / 180.0) * m.otmEMSquare));
            }
        }
    }
    if (!otm) return sizeof(TOutlineTextMetric);
    if (size < sizeof(TOutlineTextMetric)) return 0;
    *otm = m;
    return sizeof(TOutlineTextMetric);
}

// ---- DrawText ------------------------------------------------------------------------------------
namespace {

struct TextLine {
    QString text;
    int underline = -1;  // character index to underline, -1 none
    int width = -1;      // once measured
};

class Measure {
public:
    Measure(TCanvas& c, unsigned fmt, int tabPixels) : fmt_(fmt), tab_(std::max(1, tabPixels)) {
        fixed_ = c.Recorder() && c.Recorder()->FixedMetrics;
        if (fixed_) cw_ = c.Recorder()->CharWidth;
        else fi_ = gfx::ResolveFont(*c.Font());
    }
    int Plain(const QString& s) const {
        if (fixed_) return static_cast<int>(s.size()) * cw_;
        return gfx::TextWidth(*fi_, s);
    }
    // Per character advances of a text without tabs (an estimate), empty when unknown.
    std::vector<double> Estimate(const QString& s) const {
        if (fixed_) return std::vector<double>(static_cast<std::size_t>(s.size()), cw_);
        return fi_->CharAdvances(s);
    }
    // Width with tabs expanded to the next tab stop.
    int Width(const QString& s) const {
        if (!(fmt_ & DT_EXPANDTABS) || !s.contains('\t')) return Plain(s);
        int x = 0;
        const QStringList parts = s.split('\t');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            x += Plain(parts[i]);
            if (i + 1 < parts.size()) x = (x / tab_ + 1) * tab_;
        }
        return x;
    }
    int TabPixels() const { return tab_; }
    // The line's width, measured on first use only.
    int Width(TextLine& l) const {
        if (l.width < 0) l.width = Width(l.text);
        return l.width;
    }
    // A width the canvas may take as the run's own (the fixed metrics of a recorder are not).
    int RunWidth(const TextLine& l) const { return fixed_ || ((fmt_ & DT_EXPANDTABS) && l.text.contains('\t')) ? -1 : l.width; }

private:
    unsigned fmt_;
    int tab_;
    bool fixed_ = false;
    int cw_ = 7;
    std::shared_ptr<const gfx::FontInfo> fi_;
};

// Removes '&' prefixes: "&&" is one '&', "&x" underlines x (the last such one counts).
QString stripPrefix(const QString& s, unsigned fmt, int& underline) {
    underline = -1;
    if (fmt & DT_NOPREFIX) return s;
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
                continue;
            }
            if (i + 1 < s.size()) underline = static_cast<int>(out.size());
            continue;
        }
        out += s[i];
    }
    if (fmt & DT_HIDEPREFIX) underline = -1;
    return out;
}

void wrapParagraph(const QString& para, int underline, int avail, const Measure& m, unsigned fmt,
                   std::vector<TextLine>& out) {
    if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE)) {
        out.push_back({para, underline});
        return;
    }
    const int whole = m.Width(para);
    if (whole <= avail) {
        out.push_back({para, underline, whole});
        return;
    }
    qsizetype pos = 0;
    const qsizetype n = para.size();
    while (pos < n) {
        // Take words while they fit; a line holds at least one word (or, with DT_EDITCONTROL,
        // as many characters of an overlong word as fit).
        qsizetype end = pos, lastBreak = -1;
        while (end < n) {
            qsizetype next = end;
            while (next < n && para[next] == ' ') ++next;
            while (next < n && para[next] != ' ') ++next;
            if (m.Width(para.mid(pos, next - pos)) > avail && lastBreak >= 0) break;
            if (m.Width(para.mid(pos, next - pos)) > avail && lastBreak < 0) {
                if (fmt & DT_EDITCONTROL) {
                    qsizetype k = pos + 1;
                    while (k < next && m.Width(para.mid(pos, k + 1 - pos)) <= avail) ++k;
                    end = k;
                } else {
                    end = next;
                }
                lastBreak = end;
                break;
            }
            end = next;
            lastBreak = end;
        }
        if (lastBreak < 0) lastBreak = n;
        QString line = para.mid(pos, lastBreak - pos);
        while (line.endsWith(' ')) line.chop(1);
        int ul = underline >= pos && underline < lastBreak ? static_cast<int>(underline - pos) : -1;
        out.push_back({line, ul});
        pos = lastBreak;
        while (pos < n && para[pos] == ' ') ++pos;
    }
}

// Cuts the line to what fits with an ellipsis (the longest start of it that fits with "..."); a line
// that fits is only measured.
void ellipsize(TextLine& l, int avail, const Measure& m) {
    if (m.Width(l) <= avail) return;
    const QString dots = QStringLiteral("...");
    QString t = l.text;
    int w = 0;
    bool cut = false;  // by the characters' advances
    // The characters' advances tell where the cut falls; two measures confirm it: that start fits,
    // one character more does not. Widths grow with the characters, as every advance is positive.
    const std::vector<double> adv = m.Estimate(t);
    if (adv.size() == static_cast<std::size_t>(t.size()) &&
        std::all_of(adv.begin(), adv.end(), [](double a) { return a > 0; })) {
        const double room = avail - m.Width(dots);
        double sum = 0;
        qsizetype keep = 0;
        while (keep < t.size() && sum + adv[static_cast<std::size_t>(keep)] <= room)
            sum += adv[static_cast<std::size_t>(keep++)];
        const int fits = m.Width(t.left(keep) + dots);
        if (fits <= avail && (keep == t.size() || m.Width(t.left(keep + 1) + dots) > avail)) {
            t.truncate(keep);
            w = fits;
            cut = true;
        }
    }
    if (!cut) {
        while (!t.isEmpty() && (w = m.Width(t + dots)) > avail) t.chop(1);
        if (t.isEmpty()) w = m.Width(dots);
    }
    if (l.underline >= t.size()) l.underline = -1;
    l.text = t + dots;
    l.width = w;
}

}  // namespace

int DrawTextEx(HDC dc, const AnsiString& text0, int count, TRect& rect, unsigned fmt, TDrawTextParams* params) {
    if (!dc) return 0;
    AnsiString text = count < 0 ? text0 : AnsiString(text0.str().substr(0, static_cast<std::size_t>(count)));
    TCanvasOp op = TCanvasAccess::Op(*dc, TCanvasOpKind::DrawText);
    op.Rect = rect;
    op.Text = text;
    op.Values = {static_cast<int>(fmt)};
    if (params) {
        op.Values.push_back(params->iLeftMargin);
        op.Values.push_back(params->iRightMargin);
    }
    const bool recordOnly = (fmt & DT_CALCRECT) ? (TCanvasAccess::Record(*dc, std::move(op)), true)
                                                : TCanvasAccess::Record(*dc, std::move(op));

    const TTextMetric tm = TCanvasAccess::Metrics(*dc);
    const int lineH = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    const int lm = params ? params->iLeftMargin : 0, rm = params ? params->iRightMargin : 0;
    const int tabChars = params && params->iTabLength > 0 ? params->iTabLength : 8;
    const Measure m(*dc, fmt, tabChars * std::max(1, tm.tmAveCharWidth));
    const int avail = std::max(0, rect.Width() - lm - rm);

    // Paragraphs, prefixes, word breaks, ellipses.
    QString all = gfx::Q(text);
    if (params) params->uiLengthDrawn = static_cast<unsigned>(all.size());
    std::vector<TextLine> lines;
    if (!all.isEmpty()) {
        QStringList paras;
        if (fmt & DT_SINGLELINE) {
            QString one = all;
            one.remove('\r');
            one.remove('\n');
            paras << one;
        } else {
            QString t = all;
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            t.replace('\r', '\n');
            paras = t.split('\n');
        }
        for (const QString& p : paras) {
            int ul;
            QString stripped = stripPrefix(p, fmt, ul);
            wrapParagraph(stripped, ul, avail, m, fmt, lines);
        }
    }
    if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (TextLine& l : lines) ellipsize(l, avail, m);

    int maxW = 0;
    for (TextLine& l : lines) maxW = std::max(maxW, m.Width(l));
    const int totalH = static_cast<int>(lines.size()) * lineH;

    if (fmt & DT_CALCRECT) {
        rect.Right = rect.Left + maxW + lm + rm;
        rect.Bottom = rect.Top + totalH;
        return totalH;
    }

    int y = rect.Top;
    if (fmt & DT_SINGLELINE) {
        if (fmt & DT_VCENTER) y = (rect.Top + rect.Bottom - lineH) / 2;
        else if (fmt & DT_BOTTOM) y = rect.Bottom - lineH;
    }
    const int result = (fmt & (DT_VCENTER | DT_BOTTOM)) ? y - rect.Top + totalH : totalH;
    if (recordOnly || lines.empty() || !TCanvasAccess::Begin(*dc)) return result;

    const QRect box(rect.Left, rect.Top, rect.Width(), rect.Height());
    const QRect* clip = (fmt & DT_NOCLIP) ? nullptr : &box;
    const TPoint pen = dc->PenPos();
    const bool rtl = (fmt & DT_RTLREADING) != 0;
    const unsigned align = dc->TextAlign();
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    for (TextLine& l : lines) {
        const int w = m.Width(l);
        int x = rect.Left + lm;
        if (fmt & DT_CENTER) x = rect.Left + lm + (avail - w) / 2;
        else if (fmt & DT_RIGHT) x = rect.Right - rm - w;
        if ((fmt & DT_EXPANDTABS) && l.text.contains('\t')) {
            const QStringList parts = l.text.split('\t');
            int px = 0, at = 0;
            for (qsizetype i = 0; i < parts.size(); ++i) {
                int ul = l.underline >= at && l.underline < at + parts[i].size() ? l.underline - at : -1;
                TCanvasAccess::TextRun(*dc, x + px, y, AnsiString(parts[i].toStdString()), clip, ul, rtl);
                px += m.Plain(parts[i]);
                at += static_cast<int>(parts[i].size()) + 1;
                if (i + 1 < parts.size()) px = (px / m.TabPixels() + 1) * m.TabPixels();
            }
        } else {
            TCanvasAccess::TextRun(*dc, x, y, l.text, m.RunWidth(l), clip, l.underline, rtl);
        }
        y += lineH;
    }
    dc->SetTextAlign(align);
    dc->SetPenPos(pen);
    TCanvasAccess::End(*dc);
    return result;
}

int DrawText(HDC dc, const AnsiString& text, int count, TRect& rect, unsigned format) {
    return DrawTextEx(dc, text, count, rect, format, nullptr);
}

// ---- The screen --------------------------------------------------------------------------------
HDC GetScreenDC() {
    static TCanvas* screen = [] {
        auto* c = new TCanvas();
        c->SetDevice(new TNullDevice(QSize(1920, 1080)), true);
        c->Font()->SetName("System");
        c->Font()->SetHeight(16);
        c->Font()->SetStyle(TFontStyles{fsBold});
        return c;
    }();
    return screen;
}
