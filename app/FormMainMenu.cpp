/*
 * Builds the launcher screen inside the main window: a title over two columns of eleven tiles,
 * each tied to one of the main window's actions. Each table row pairs a key text, a tag and a
 * TFormMain action member. The action is read from FormMain when the tile is built, so tiles built
 * while FormMain is null have none. Clicking a key text passes its tag to
 * FormMain->ExecuteActionByTag. Column resizes rescale every row to the centre panel's height, and
 * each caption refits its font on resize through FitCaption.
 */
#include "app/FormMainMenu.h"

#include "app/Main.h"
#include "gui/ImgList.h"
#include "gui/WinApi.h"
#include "rtl/MathUtils.h"
#include "widgets/ActionImage.h"
#include "widgets/ActionLabel.h"

#include <algorithm>

TFormMainMenu* FormMainMenu = nullptr;

namespace {

// One tile: the key text shown, the tag its key label passes on when clicked, and the TFormMain
// member holding its action.
struct TLauncherRow {
    const char* key;
    int tag;
    TAction* TFormMain::*action;
};

// Left column F2 .. F12, right column Alt+F1 .. Alt+F11.
const TLauncherRow LeftRows[] = {
    {"F2", 2, &TFormMain::ActionMainMnemo},      {"F3", 3, &TFormMain::ActionMnemoReach},
    {"F4", 4, &TFormMain::ActionMnemoFlot},      {"F5", 5, &TFormMain::ActionMnemoGS},
    {"F6", 6, &TFormMain::ActionGraphPBigOM},    {"F7", 7, &TFormMain::ActionGraphPSmallOM},
    {"F8", 8, &TFormMain::ActionGraphRBigOM},    {"F9", 9, &TFormMain::ActionGraphRSmallOM},
    {"F10", 10, &TFormMain::ActionAWModeBigOM},  {"F11", 11, &TFormMain::ActionAWModeSmallOM},
    {"F12", 12, &TFormMain::ActionGraphFlotParam},
};
// Tags 101..111 keep the right column's keys apart from the left column's 2..12 when they reach
// ExecuteActionByTag.
const TLauncherRow RightRows[] = {
    {"Alt+F1", 101, &TFormMain::ActionGraphFlotOut}, {"Alt+F2", 102, &TFormMain::ActionGraphBakLevel},
    {"Alt+F3", 103, &TFormMain::ActionGraphBelt},    {"Alt+F4", 104, &TFormMain::ActionGraphGS},
    {"Alt+F5", 105, &TFormMain::ActionMainTable},    {"Alt+F6", 106, &TFormMain::ActionTableTime},
    {"Alt+F7", 107, &TFormMain::ActionTableFlot},    {"Alt+F8", 108, &TFormMain::ActionTableBelt},
    {"Alt+F9", 109, &TFormMain::ActionTableGS},      {"Alt+F10", 110, &TFormMain::ActionOM_Log},
    {"Alt+F11", 111, &TFormMain::ActionFlotLog},
};

// The captions' font height in pixels where their rows have the room.
constexpr int CaptionFontHeight = 16;
// The smallest height FitCaption tries; a caption that fits at none keeps this height and may be
// cut.
constexpr int LeastCaptionFontHeight = 9;

// The caption whole in its label: where the label is too low or too narrow for it in the usual font
// (a small window's short rows), a smaller one, so no line is cut.
void FitCaption(TActionLabel* label) {
    const AnsiString caption = label->Caption();
    // Steps down one pixel at a time from 16 and keeps the first height whose wrapped text fits
    // both ways, so a caption that fits a 50-px row at 16 px is never shrunk.
    for (int h = CaptionFontHeight; h >= LeastCaptionFontHeight; --h) {
        // A negative font height gives the character height in pixels.
        if (label->Font()->Height() != -h) label->Font()->SetHeight(-h);
        // A zero-height rectangle at the label's width lets DT_WORDBREAK wrap at that width, and
        // the result gives the height the wrapped lines need.
        const TRect text = CalcTextRect(label->Font(), caption, TRect(0, 0, label->Width(), 0), DT_WORDBREAK);
        if (text.Height() <= label->Height() && text.Width() <= label->Width()) return;
    }
}

}  // namespace

TFormMainMenu::TFormMainMenu(TComponent* owner) : TForm(owner) {
    SetName("FormMainMenu");
    SetCaption("Главное меню");
    SetBounds(0, 0, 1016, 640);
    // A maximized child of the MDI frame with no border icons, so its caption bar offers no
    // minimize or close.
    SetFormStyle(fsMDIChild);
    SetWindowState(wsMaximized);
    SetBorderIcons(0);
    SetColor(clWhite);

    PanelTop = new TPanel(this);
    PanelTop->SetName("PanelTop");
    PanelTop->SetParent(this);
    PanelTop->SetAlign(alTop);
    PanelTop->SetHeight(56);
    PanelTop->SetBevelOuter(bvNone);
    PanelTop->SetCaption("");
    PanelTop->SetColor(clWhite);
    LabelTitle = new TLabel(this);
    LabelTitle->SetName("LabelTitle");
    LabelTitle->SetParent(PanelTop);
    LabelTitle->SetAutoSize(false);
    LabelTitle->SetAlign(alClient);
    LabelTitle->SetAlignment(taCenter);
    LabelTitle->SetLayout(tlCenter);
    LabelTitle->Font()->SetName("Times New Roman");
    LabelTitle->Font()->SetHeight(-32);
    LabelTitle->Font()->SetStyle(TFontStyles{fsBold, fsUnderline});
    LabelTitle->Font()->SetColor(clNavy);
    LabelTitle->SetCaption("ГЛАВНОЕ МЕНЮ");

    PanelCenter = new TPanel(this);
    PanelCenter->SetName("PanelCenter");
    PanelCenter->SetParent(this);
    PanelCenter->SetAlign(alClient);
    PanelCenter->SetBevelOuter(bvNone);
    PanelCenter->SetCaption("");
    PanelCenter->SetColor(clWhite);
    Panel4 = new TPanel(this);
    Panel4->SetName("Panel4");
    Panel4->SetParent(PanelCenter);
    Panel4->SetAlign(alLeft);
    // Half the centre panel's width at build time; the OnResize below keeps it at half its client
    // width afterwards.
    Panel4->SetWidth(PanelCenter->Width() / 2);
    Panel4->SetBevelOuter(bvNone);
    Panel4->SetCaption("");
    Panel4->SetColor(clWhite);
    Panel5 = new TPanel(this);
    Panel5->SetName("Panel5");
    Panel5->SetParent(PanelCenter);
    Panel5->SetAlign(alClient);
    Panel5->SetBevelOuter(bvNone);
    Panel5->SetCaption("");
    Panel5->SetColor(clWhite);
    // The two columns keep equal widths.
    PanelCenter->OnResize = TNotifyEvent([this](TObject*) { Panel4->SetWidth(PanelCenter->ClientWidth() / 2); });

    // Rows are named prefix plus key number, e.g. "Alt+F10" has 'F' at 5, giving "10" and the row
    // "PanelAF10"; PanelCenterResize finds the rows by these name prefixes.
    auto buildColumn = [this](TPanel* column, const char* prefix, const TLauncherRow* rows, int count) {
        for (int i = 0; i < count; ++i) {
            const TLauncherRow& r = rows[i];
            TAction* action = FormMain ? FormMain->*(r.action) : nullptr;
            AnsiString key = AnsiString(r.key);
            AnsiString number = key.SubString(key.Pos("F") + 1, key.Length());
            auto* row = new TPanel(this);
            row->SetName(AnsiString(prefix) + number);
            row->SetParent(column);
            row->SetAlign(alTop);
            // With alTop the given top sets the stacking order, so the rows stand in table order.
            row->SetTop(i * 50);
            row->SetHeight(50);
            row->SetBevelOuter(bvNone);
            row->SetCaption("");
            row->SetColor(clWhite);

            // Both halves of a tile run its action: the hand says so, and the picture shows the
            // action's hint.
            auto* image = new TActionImage(this);
            // SubString(6, 2) gives "F" from "PanelF" and "AF" from "PanelAF", so the two columns'
            // names stay distinct, e.g. ActionImageF2 and ActionImageAF2.
            image->SetName("ActionImage" + AnsiString(prefix).SubString(6, 2) + number);
            image->SetParent(row);
            image->SetBounds(4, 9, 64, 32);
            image->SetCenter(true);
            image->SetCursor(crHandPoint);
            image->SetShowHint(true);
            auto* label = new TActionLabel(this);
            label->SetName("ActionLabel" + AnsiString(prefix).SubString(6, 2) + number);
            label->SetParent(row);
            // Long captions wrap onto a second line instead of running under the key; the label is as
            // high as its row, whose height follows the window's, and its font as large as lets the
            // caption stand whole there (FitCaption).
            label->SetAutoSize(false);
            label->SetWordWrap(true);
            label->SetLayout(tlCenter);
            // 74 is the key label's 70 plus a 4-px gap; the width is at least 40 while the row is
            // still narrow at build time.
            label->SetBounds(76, 0, std::max(40, row->Width() - 76 - 74), row->Height());
            label->SetAnchors(akLeft | akTop | akRight | akBottom);
            label->Font()->SetName("Times New Roman");
            label->Font()->SetHeight(-CaptionFontHeight);
            label->Font()->SetStyle(TFontStyles{fsBold});
            label->Font()->SetColor(clNavy);
            label->SetCursor(crHandPoint);
            label->OnResize = TNotifyEvent([label](TObject*) { FitCaption(label); });
            auto* keyLabel = new TLabel(this);
            keyLabel->SetName("LabelKey" + AnsiString(prefix).SubString(6, 2) + number);
            keyLabel->SetParent(row);
            keyLabel->SetAutoSize(false);
            keyLabel->SetAlign(alRight);
            keyLabel->SetWidth(70);
            keyLabel->SetAlignment(taCenter);
            keyLabel->SetLayout(tlCenter);
            keyLabel->Font()->SetName("Times New Roman");
            keyLabel->Font()->SetHeight(-16);
            keyLabel->Font()->SetStyle(TFontStyles{fsBold});
            keyLabel->Font()->SetColor(clBlue);
            keyLabel->SetCursor(crHandPoint);
            keyLabel->SetCaption(key);
            keyLabel->SetTag(r.tag);
            keyLabel->OnClick = TNotifyEvent(this, &TFormMainMenu::OnTagClick);
            // Without an action the tile shows only its key text, whose click still goes through
            // OnTagClick.
            if (action) {
                image->SetAction(action);
                label->SetAction(action);
                FitCaption(label);
                // The picture is copied only when the frame has an image list and the action names
                // an image.
                if (FormMain->ImageList2 && action->ImageIndex() >= 0)
                    FormMain->ImageList2->GetBitmap(action->ImageIndex(), image->Picture()->Bitmap());
            }
        }
    };
    // The counts equal the two tables' lengths.
    buildColumn(Panel4, "PanelF", LeftRows, 11);
    buildColumn(Panel5, "PanelAF", RightRows, 11);
    // The columns fill the centre panel's height, so each height change there reaches
    // PanelCenterResize through them.
    Panel4->OnResize = TNotifyEvent(this, &TFormMainMenu::PanelCenterResize);
    Panel5->OnResize = TNotifyEvent(this, &TFormMainMenu::PanelCenterResize);
}

void TFormMainMenu::OnTagClick(TObject* Sender) {
    auto* c = dynamic_cast<TComponent*>(Sender);
    // Nothing runs while FormMain is null.
    if (c && FormMain) FormMain->ExecuteActionByTag(static_cast<int>(c->Tag()));
}

void TFormMainMenu::PanelCenterResize(TObject*) {
    // 50 px of row per 551 px of centre height: 551 gives 50, and 800 gives round(72.6) = 73.
    int h = static_cast<int>(Round(PanelCenter->Height() * 50.0 / 551.0));
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        const AnsiString& n = c->Name();
        // Only the row panels built above carry these prefixes, so the cast meets only panels.
        if (n.Pos("PanelF") == 1 || n.Pos("PanelAF") == 1) static_cast<TControl*>(c)->SetHeight(h);
    }
}

TFormMainMenu::~TFormMainMenu() {
    // Clears the global only while it still points here.
    if (FormMainMenu == this) FormMainMenu = nullptr;
}
