// A view of a local HTML page (the reports are written as HTML files and shown here).
#pragma once

#include "gui/Controls.h"

class QTextBrowser;

class TWebView : public TWinControl {
    PLANTMON_CLASS(TWebView, TWinControl)
public:
    explicit TWebView(TComponent* owner);
    ~TWebView() override;
    // Shows the file (a path; "file:" URLs are accepted). The page is read afresh every time, with
    // its pictures, so a page or picture rewritten under the same name shows its new content.
    // False when the file cannot be read (the view is then empty).
    bool Navigate(const AnsiString& fileName);
    // Shows HTML text; relative pictures are looked up beside baseFile.
    void LoadHtml(const AnsiString& html, const AnsiString& baseFile = AnsiString());
    AnsiString LocationURL() const { return location_; }
    // The page as plain text (what a reader sees).
    AnsiString PlainText() const;
    bool Busy() const { return false; }

    // The longest length a page keeps: 2048 pixels at the page's 96 to the inch are 54 cm, more than
    // the long side of an A3 sheet. A page's own numbers beyond it (a picture's sides, a line's height,
    // the margins, paddings, borders and spacings of its paragraphs, tables and cells) are taken to it,
    // so a page lays out at once and prints on sheets in proportion to its text, whatever a template
    // asks for: a longer one shows no more on paper, and a table's padding of 10^8 kept the layout
    // going for good.
    static constexpr int MaxPageLength = 2048;
    // What a page's names may take together, however many it holds: its style sheets and other texts as
    // much as a stored text file (1 MB; each such file, parsed once for every name, cost a third of a
    // second), its pictures four pictures' bytes (16 MB) and the pixels of the largest picture a bitmap
    // reads (4096 x 4096; each decoded picture is kept with the page, 64 MB at 4096 x 4096). A name past
    // them is not read: a picture shows as missing.
    static constexpr long long MaxPageNamedText = 1LL << 20;
    static constexpr long long MaxPagePictureBytes = 16LL << 20;
    static constexpr long long MaxPagePicturePixels = 4096LL * 4096;

    TNotifyEvent OnDocumentComplete;

    // Platform side: the browser widget (printing draws its document).
    QTextBrowser* Browser() const { return browser_; }

protected:
    LRESULT NativeDlgCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

private:
    QTextBrowser* browser_ = nullptr;
    class QTextDocument* document_ = nullptr;
    AnsiString location_;
};
