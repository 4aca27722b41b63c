// Texts fitted to their room: the ellipsis cut where the longest start of the text still fits, and
// the reach of a text's glyphs that decides, on paper, whether the text needs a clip.
#include "GfxTestSupport.h"

#include "gui/CanvasInternal.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

AnsiString A(const QString& s) { return AnsiString(s.toStdString()); }

// The cut as its definition says: the text when it fits, else the longest start (in UTF-16 units)
// that fits together with "...", else "..." alone.
QString ReferenceCut(TCanvas* c, const QString& text, int room) {
    if (c->TextWidth(A(text)) <= room) return text;
    for (qsizetype n = text.size(); n >= 1; --n)
        if (c->TextWidth(A(text.left(n) + "...")) <= room) return text.left(n) + "...";
    return "...";
}

// Every room from nothing to more than the text takes: the ellipsis drawn by DrawText shows what
// the reference cut shows drawn by TextOut, pixel for pixel.
TEST(TextFit, EllipsisKeepsTheLongestStartThatFits) {
    const QString texts[] = {
        "131,080707424395",                        // digits and a comma, as a grid's numbers
        QString::fromUtf8("Пуск насоса подачи пульпы"),  // Cyrillic words
        "office fire flow",                        // letters a face may join
        QString::fromUtf8("Ωmega ΣΔ"),               // Greek
        QString::fromUtf8("и\u0306 й и\u0306"),       // combining marks
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        Picture probe(10, 10);
        probe.C()->Font()->SetName("Arial");
        probe.C()->Font()->SetHeight(-16);
        const int full = probe.C()->TextWidth(A(text));
        for (int room = 0; room <= full + 4; ++room) {
            SCOPED_TRACE(room);
            Picture drawn(full + 60, 24), expected(full + 60, 24);
            for (Picture* p : {&drawn, &expected}) {
                p->C()->Font()->SetName("Arial");
                p->C()->Font()->SetHeight(-16);
                p->C()->Brush()->SetStyle(bsClear);
            }
            TRect r(2, 2, 2 + room, 22);
            DrawText(drawn.C(), A(text), -1, r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_END_ELLIPSIS);
            expected.C()->TextOut(2, 2, A(ReferenceCut(expected.C(), text, room)));
            ASSERT_TRUE(BitmapQImage(drawn.bmp) == BitmapQImage(expected.bmp));
        }
    }
}

// The glyphs of a text drawn as paper draws them (outlines without hinting) stay inside the reach
// the font's tables give; characters another font would draw, and decorations, have no reach.
TEST(TextFit, GlyphReachHoldsTheInk) {
    const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
    const char* texts[] = {"jWf_", "Åjy,", "ЁДЙщ", "ƒ131,08...", "AVA", " 1 "};
    for (const char* face : faces)
        for (bool bold : {false, true})
            for (const char* t : texts) {
                SCOPED_TRACE(std::string(face) + (bold ? " bold " : " ") + t);
                TFont f;
                f.SetName(face);
                f.SetHeight(-120);
                if (bold) f.SetStyle(TFontStyles{fsBold});
                const auto fi = gfx::ResolveFont(f);
                const QString s = QString::fromUtf8(t);
                const int w = fi->Advance(s);
                const QRectF reach = fi->InkBound(s, 200, 100, w);
                ASSERT_FALSE(reach.isNull());
                QImage img(w + 400, 400, QImage::Format_ARGB32);
                img.fill(Qt::white);
                {
                    QPainter p(&img);
                    QFont paper(fi->font);
                    paper.setHintingPreference(QFont::PreferNoHinting);
                    p.setFont(paper);
                    p.setPen(Qt::black);
                    p.drawText(QPointF(200, 100 + fi->ascent), s);
                }
                int left = img.width(), top = img.height(), right = -1, bottom = -1;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        if (img.pixel(x, y) != QColor(Qt::white).rgb()) {
                            left = std::min(left, x);
                            top = std::min(top, y);
                            right = std::max(right, x + 1);
                            bottom = std::max(bottom, y + 1);
                        }
                ASSERT_GE(right, 0);
                EXPECT_GE(left, std::floor(reach.left()));
                EXPECT_GE(top, std::floor(reach.top()));
                EXPECT_LE(right, std::ceil(reach.right()));
                EXPECT_LE(bottom, std::ceil(reach.bottom()));
            }
    TFont f;
    f.SetName("Arial");
    f.SetHeight(-40);
    EXPECT_TRUE(gfx::ResolveFont(f)->InkBound(QString::fromUtf8("кот 漢字"), 0, 0, 100).isNull());
    EXPECT_TRUE(gfx::ResolveFont(f)->InkBound("   ", 0, 0, 30).isNull());
    f.SetStyle(TFontStyles{fsUnderline});
    EXPECT_TRUE(gfx::ResolveFont(f)->InkBound("kot", 0, 0, 60).isNull());
    f.SetStyle(TFontStyles{fsItalic});
    EXPECT_TRUE(gfx::ResolveFont(f)->InkBound("kot", 0, 0, 60).isNull());
}

// A font first met on a worker thread that has ended since serves the threads after it: the
// toolkit's font engines belong to the thread that made them and go with it, so each thread cuts,
// draws and sizes up its texts through engines of its own. Each thread here cuts a text with an
// ellipsis on a bitmap and puts it on a page meant for paper (where the glyphs' reach decides the
// clip), in a font nothing else in the process has drawn; the second worker may well be given the
// first one's thread id.
TEST(TextFit, AFontFirstMetOnAnEndedThreadServesTheThreadsAfterIt) {
    const QString text = QString::fromUtf8("Расход пульпы 131,08 м3/ч");
    struct Drawn {
        QImage cut, paper;
    };
    auto draw = [&] {
        Drawn d;
        Picture screen(120, 24);
        screen.C()->Font()->SetName("Arial");
        screen.C()->Font()->SetHeight(-17);
        screen.C()->Brush()->SetStyle(bsClear);
        TRect r(2, 2, 100, 22);
        DrawText(screen.C(), A(text), -1, r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        d.cut = BitmapQImage(screen.bmp).copy();
        TMetafile page;
        page.SetWidth(600);
        page.SetHeight(60);
        page.SetPixelsPerInch(600, 600);
        {
            TMetafileCanvas mc(&page, nullptr);
            mc.Font()->SetName("Arial");
            mc.Font()->SetHeight(-17);
            mc.Brush()->SetStyle(bsClear);
            mc.TextOut(4, 4, A(text));
            mc.TextOut(4, 30, "0123456789");
        }
        TBitmap replayed(600, 60);
        replayed.Canvas()->Draw(0, 0, &page);
        d.paper = BitmapQImage(replayed).copy();
        return d;
    };
    Drawn first;
    std::thread([&] { first = draw(); }).join();
    ASSERT_FALSE(first.cut.isNull());
    // The texts were drawn: dark pixels where each line lies, none beyond the cut's room.
    auto ink = [](const QImage& img, const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
        return n;
    };
    EXPECT_GT(ink(first.cut, QRect(2, 2, 98, 20)), 120);
    EXPECT_EQ(ink(first.cut, QRect(100, 0, 20, 24)), 0);
    EXPECT_GT(ink(first.paper, QRect(4, 4, 300, 24)), 300);
    EXPECT_GT(ink(first.paper, QRect(4, 30, 120, 26)), 150);
    const Drawn here = draw();
    EXPECT_TRUE(here.cut == first.cut);
    EXPECT_TRUE(here.paper == first.paper);
    Drawn second;
    std::thread([&] { second = draw(); }).join();
    EXPECT_TRUE(second.cut == first.cut);
    EXPECT_TRUE(second.paper == first.paper);
    // The cut is a cut: the text did not fit whole.
    Picture whole(400, 24);
    whole.C()->Font()->SetName("Arial");
    whole.C()->Font()->SetHeight(-17);
    EXPECT_GT(whole.C()->TextWidth(A(text)), 98);
}

}  // namespace
