#include "screens/tables/PrintHeading.h"

#include "gui/WinApi.h"

void SetPrintHeading(TRichEditStrings* block, std::initializer_list<TPrintHeadingLine> lines) {
    AnsiString text;
    for (const TPrintHeadingLine& l : lines) text += AnsiString(l.Text) + "\r\n";
    block->SetTextStr(text);
    TRichTextDocument& doc = block->Document();
    doc.SetSelection(0, doc.Length());
    doc.SetSelectionAlignment(raCenter);
    int i = 0;
    for (const TPrintHeadingLine& l : lines) {
        TRichTextFormat f;
        f.FontName = "Times New Roman";
        f.Size = l.Size;
        // The paragraph's break too, so an empty line takes its size.
        const int start = doc.LineStart(i);
        doc.SetSelection(start, start + doc.LineLength(i) + 1);
        doc.SetSelectionFormat(f);
        ++i;
    }
    doc.SetSelection(0, 0);
}

void RecordAgainBetweenLoads(TPrintDBGridGx* print, TLoadRequest& loads, std::function<AnsiString()> name) {
    // The preview drops the handler when the print component goes, and the screen's loads go with it.
    print->OnPrinterSetupDialog = [print, &loads, name = std::move(name)](TObject*) {
        if (print->PrinterSetupDialog())
            loads.BetweenLoads([print, name] {
                const AnsiString why = name();
                if (!why.IsEmpty()) {
                    MessageBox(nullptr, why, "Ошибка", MB_OK | MB_ICONERROR);
                    return;
                }
                print->Preview();
            });
    };
}
