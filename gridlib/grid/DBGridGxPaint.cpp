// Painting the grid: the grid lines of every area in batches, the walk over the visible cells,
// DrawCell for every band (indicator, titles with group captions and sort markers, the filter row,
// data cells, footers), the cell edges, buttons and text, the focus frames and the flat border.
#include "gridlib/grid/DBGridGx.h"
#include "gridlib/grid/DBGridGxShared.h"

#include "gui/Forms.h"
#include "gui/WinApi.h"

#include <algorithm>
#include <optional>
#include <vector>

using gridshared::InstantRead;

namespace {

// Restores a pen's colour and style when the scope ends.
class PenScope {
public:
    // The pen's colour and style are captured here and put back by the destructor. Width, mode and
    // end cap are not captured, so code that changes those must reset them itself, as
    // paintGridLines does at its end.
    explicit PenScope(TCanvas* c) : c_(c), color_(c->Pen()->Color()), style_(c->Pen()->Style()) {}
    ~PenScope() {
        c_->Pen()->SetColor(color_);
        c_->Pen()->SetStyle(style_);
    }

private:
    // The canvas is only pointed at. The destructor writes to it and never deletes it, so the
    // canvas must outlive the scope.
    TCanvas* c_;
    TColor color_;
    TPenStyle style_;
};

// A rectangle in device coordinates with its sides swapped, for drawing with the mirroring off.
TRect mirroredRect(TCanvas* c, const TRect& r) {
    // Both corners go through the canvas's logical-to-device mapping, where a right-to-left
    // mapping makes x grow leftwards. Swapping the x values gives Left below Right again. Example:
    // (10,0)-(50,20) under x' = 200 - x maps to the points (190,0) and (150,20), and the result is
    // (150,0)-(190,20).
    TPoint p[2] = {TPoint(r.Left, r.Top), TPoint(r.Right, r.Bottom)};
    LPtoDP(c->Handle(), p, 2);
    return TRect(p[1].x, p[0].y, p[0].x, p[1].y);
}

}  // namespace

// ==== Seams: plain answers while the Parts that give them are absent =====================================

int TCustomDBGridGx::SumListGetRecNo() {
    // An active sum list gives the record number. Otherwise the dataset's own RecNo is used, and
    // -1 when the link has no dataset. drawDataCell uses the number to stripe odd and even rows.
    if (sumList_->Active()) return sumList_->GetRecNo();
    TDataSet* ds = dataLink_->DataSet();
    return ds ? ds->RecNo() : -1;
}

// Virtual records count only while the sum list is active.
bool TCustomDBGridGx::SumListVirtualRecordsActive() const { return sumList_->Active() && sumList_->VirtualRecords(); }

TDBGridGxSelectionType TCustomDBGridGx::PaintSelectionType() const { return selection_->SelectionType(); }

// A data cell is selected according to the selection object, asked with the column and the
// record's bookmark. The caller must have positioned the record whose bookmark it passes.
bool TCustomDBGridGx::PaintDataCellSelected(int dataCol, const TBookmark& bookmark) {
    return selection_->DataCellSelected(dataCol, bookmark);
}

// A record is selected when its bookmark is in the selection's row list. IndexOf below zero means
// absent.
bool TCustomDBGridGx::PaintRecordSelected(const TBookmark& bookmark) {
    return selection_->Rows()->IndexOf(bookmark) >= 0;
}

// A column counts as selected when the selection's column list holds this exact column object.
bool TCustomDBGridGx::PaintColumnSelected(TColumnGx* column) { return selection_->Columns()->IndexOf(column) >= 0; }

void TCustomDBGridGx::GetFooterParams(int dataCol, int row, TColumnGx* column, TFont* font, TColor& background,
                                      TAlignment& alignment, TGridDrawState state, AnsiString& text) {
    // The handler is called only when assigned. It may change font, background, alignment and text
    // in place, and drawFooterArea then paints with whatever it leaves.
    if (OnGetFooterParams) OnGetFooterParams(this, dataCol, row, column, font, background, alignment, state, text);
}

void TCustomDBGridGx::FooterCellLook(int row, TColumnGx* column, TFont*& font, TColor& color, TAlignment& alignment,
                                     bool& wordWrap, bool& endEllipsis) {
    // Every out-parameter is overwritten from the footer that UsedFooter picks for this footer
    // row, so the defaults set by the caller only fill the slots.
    TColumnFooterGx* footer = column->UsedFooter(row);
    font = footer->Font();
    color = footer->Color();
    alignment = footer->Alignment();
    wordWrap = footer->WordWrap();
    endEllipsis = footer->EndEllipsis();
}

// The cell shows the button its in-place editor would show.
int TCustomDBGridGx::PaintColumnEditStyle(TColumnGx* column) {
    // drawDataCell reads the result as an int. 0 means no main button, 1 picks the ellipsis
    // button, 5 the up-down button, and any other value the drop-down button.
    return static_cast<int>(GetColumnEditStyle(column, Designing()));
}

// This is the width reserved at the cell's right for all always-shown buttons. drawDataCell
// narrows the text area by exactly this much.
int TCustomDBGridGx::ColumnEditButtonsWidth(TColumnGx* column) { return column->EditButtonsWidth(); }

// ==== Settings ==========================================================================================

void TCustomDBGridGx::SetDefaultDrawing(bool b) {
    // Setting the same value returns before Invalidate, so no repaint is queued for a change that
    // isn't one.
    if (b == gridDefaultDrawing_) return;
    gridDefaultDrawing_ = b;
    Invalidate();
}

// ==== Cell edges, buttons, text =========================================================================

bool TCustomDBGridGx::CellHave3DRect(int aCol, int aRow, const TRect&, TGridDrawState state) {
    // Raw coordinates become data coordinates, with dataRow negative in the header rows. s is the
    // data row of the spacer between the records and the footers. Example: RowCount 20, 2 footer
    // rows and topDataOffset_ 2 give s = 20 - 2 - 2 - 1 = 15, so data row 15 is the spacer and
    // rows 16 and 17 are footers.
    const int dataCol = RawToDataColumn(aCol), dataRow = aRow - topDataOffset_;
    const int f = footerRowCount_;
    const int s = RowCount() - f - topDataOffset_ - 1;
    const bool fixed = (state & gdFixed) != 0;
    const bool indicator = aCol < indicatorOffset_;
    const bool spacer = f > 0 && dataRow == s;
    const bool footer = f > 0 && dataRow > s;
    bool result = false;
    // The cases are tried in order and the first match wins. They are: fixed indicator or header
    // cells under dghFixed3D, never the spacer; footers under dghFooter3D; non-fixed, non-footer
    // cells under dghData3D; the spacer's indicator cell when fixed and data or frozen 3D are both
    // on; and fixed data cells of frozen columns under dghFrozen3D.
    if (fixed && (optionsGx_ & dghFixed3D) && !spacer && (indicator || dataRow < 0)) result = true;
    else if ((optionsGx_ & dghFooter3D) && footer) result = true;
    else if ((optionsGx_ & dghData3D) && !fixed && !footer) result = true;
    else if ((optionsGx_ & dghFixed3D) && (optionsGx_ & (dghData3D | dghFrozen3D)) && f > 0 && indicator && spacer)
        result = true;
    else if ((optionsGx_ & dghFrozen3D) && fixed && !indicator && dataRow >= 0) result = true;
    // Data row -1 is the row just above the records, the filter row. Its visible filter cells stay
    // flat whatever the rules above chose.
    if (result && dataRow == -1 && FilterRowVisible() && FilterCellVisible(dataCol)) result = false;
    return result;
}

void TCustomDBGridGx::DrawEdgeGx(TCanvas* canvas, const TRect& aRect, bool isDown, bool isSelected, bool needLeft,
                                 bool needRight) {
    // A pressed or selected cell gets a sunken inner edge, any other cell a raised one.
    const unsigned edge = isDown || isSelected ? BDR_SUNKENINNER : BDR_RAISEDINNER;
    const bool rtl = UseRightToLeftAlignment();
    // Under right-to-left, the rectangle goes to device coordinates and mirroring is switched off
    // for the draw. The logical left side is then the device right one, which is why topLeft and
    // bottomRight swap their sides.
    TRect r = rtl ? mirroredRect(canvas, aRect) : aRect;
    if (rtl) ChangeGridOrientation(false);
    const unsigned topLeft = rtl ? BF_TOP | BF_RIGHT : BF_LEFT | BF_TOP;
    const unsigned bottomRight = rtl ? BF_LEFT | BF_BOTTOM : BF_RIGHT | BF_BOTTOM;
    if (!flat_) {
        // With both sides wanted the edge is one full rectangle. Otherwise it is drawn in two
        // halves, the top with an optional left and the bottom with an optional right, so a cut
        // group caption gets no side line where it runs on into the next cell.
        if (needLeft && needRight) {
            DrawEdge(canvas->Handle(), r, edge, BF_RECT);
        } else {
            // DrawEdge receives the rectangle through a pointer, so each call gets its own copy
            // and r stays unchanged.
            TRect a = r, b = r;
            DrawEdge(canvas->Handle(), a, edge, needLeft ? topLeft : BF_TOP);
            DrawEdge(canvas->Handle(), b, edge, needRight ? bottomRight : BF_BOTTOM);
        }
    } else {
        // Flat look: the bottom line, and the right line when wanted, are painted in the brush
        // colour over the grid lines, and only the top and left get the 3D edge. The pen is
        // restored when the scope ends.
        PenScope pen(canvas);
        canvas->Pen()->SetColor(canvas->Brush()->Color());
        canvas->Pen()->SetStyle(psSolid);
        canvas->MoveTo(r.Left, r.Bottom - 1);
        canvas->LineTo(r.Right - 1, r.Bottom - 1);
        if (needRight) {
            // LineTo leaves out its end point, so ending at Top - 1 still covers the pixel row
            // Top.
            canvas->MoveTo(r.Right - 1, r.Bottom - 1);
            canvas->LineTo(r.Right - 1, r.Top - 1);
        }
        TRect a = r;
        DrawEdge(canvas->Handle(), a, edge, needLeft ? topLeft : BF_TOP);
    }
    // Mirroring is switched back on only when it was switched off above, so the grid is back in
    // the orientation Paint set.
    if (rtl) ChangeGridOrientation(true);
}

void TCustomDBGridGx::WriteCellText(TColumnGx* column, TCanvas* canvas, TRect aRect, bool fillRect, int dx, int dy,
                                    const AnsiString& text, TAlignment alignment, TTextLayout layout, bool multiLine,
                                    bool endEllipsis, int leftMarg, int rightMarg) {
    // Only a column with right-to-left alignment is mirrored; with no column the text is written
    // as given. When mirrored, the rectangle goes to device coordinates and left and right
    // alignment trade places. The margins swap too, so a left margin of 3 stays on the side where
    // the text begins.
    const bool rtl = column && column->UseRightToLeftAlignment();
    if (rtl) {
        aRect = mirroredRect(canvas, aRect);
        ChangeGridOrientation(false);
        if (alignment == taLeftJustify) alignment = taRightJustify;
        else if (alignment == taRightJustify) alignment = taLeftJustify;
        std::swap(leftMarg, rightMarg);
    }
    // If writing throws, the orientation is switched back before rethrowing, so an exception does
    // not leave mirroring off.
    try {
        WriteTextGx(canvas, aRect, fillRect, dx, dy, text, alignment, layout, multiLine, endEllipsis, leftMarg,
                    rightMarg, column && column->UseRightToLeftReading());
    } catch (...) {
        if (rtl) ChangeGridOrientation(true);
        throw;
    }
    if (rtl) ChangeGridOrientation(true);
}

void TCustomDBGridGx::PaintButtonControl(HDC dc, TRect aRect, TColor parentColor, TDrawButtonControlStyleGx style,
                                         int downButtonNum, bool flat, bool active, bool enabled,
                                         TCheckBoxState state) {
    // The same mirroring as in WriteCellText wraps the shared button painter, but it depends on
    // the grid's alignment rather than a column's.
    const bool rtl = UseRightToLeftAlignment();
    if (rtl) {
        aRect = mirroredRect(dc, aRect);
        ChangeGridOrientation(false);
    }
    PaintButtonControlGx(dc, aRect, parentColor, style, downButtonNum, flat, active, enabled, state);
    if (rtl) ChangeGridOrientation(true);
}

void TCustomDBGridGx::PaintInplaceButton(TColumnGx* column, TCanvas* canvas, TEditButtonStyleGx buttonStyle,
                                         TRect rect, const TRect& clipRect, int downButtonNum, bool active, bool flat,
                                         bool enabled, TColor parentColor, TBitmap* bitmap) {
    // A button that starts left of clipRect, as in a cell narrower than its buttons, is drawn
    // through a clip set to clipRect. The clip lives in an optional, so it exists only in that
    // case and ends when the function returns.
    HDC dc = canvas->Handle();
    std::optional<gridshared::ClipScope> clip;
    if (rect.Left < clipRect.Left) clip.emplace(dc, clipRect);
    const bool rtl = column && column->UseRightToLeftAlignment();
    // A flat button gets a one-pixel divider on its edge, in button-face colour when active and in
    // the parent colour otherwise. The button then moves one pixel inwards past the divider, and
    // the brush is restored.
    if (flat) {
        const TColor divider = active ? clBtnFace : parentColor;
        const TColor savedBrush = canvas->Brush()->Color();
        canvas->Brush()->SetColor(divider);
        // In a right-to-left column the divider is the rectangle's rightmost pixel column; in
        // other columns it is the leftmost.
        if (rtl)
            canvas->FrameRect(TRect(rect.Right - 1, rect.Top, rect.Right, rect.Bottom));
        else
            canvas->FrameRect(TRect(rect.Left, rect.Top, rect.Left + 1, rect.Bottom));
        canvas->Brush()->SetColor(savedBrush);
        if (rtl)
            --rect.Right;
        else
            ++rect.Left;
    }
    if (rtl) {
        rect = mirroredRect(canvas, rect);
        ChangeGridOrientation(false);
    }
    // A glyph button is drawn here. A flat one is a parent-coloured frame around a button-face
    // fill. Any other kind gets a raised edge with its inside shrunk by two pixels on each side. A
    // non-empty bitmap is then centred in what remains.
    if (buttonStyle == ebsGlyphGx) {
        if (flat) {
            const TColor savedBrush = canvas->Brush()->Color();
            canvas->Brush()->SetColor(parentColor);
            canvas->FrameRect(rect);
            InflateRect(rect, -1, -1);
            canvas->Brush()->SetColor(clBtnFace);
            canvas->FillRect(rect);
            canvas->Brush()->SetColor(savedBrush);
        } else {
            TRect e = rect;
            DrawEdge(dc, e, EDGE_RAISED, BF_RECT | BF_MIDDLE);
            InflateRect(rect, -2, -2);
        }
        if (bitmap && !bitmap->Empty()) DrawImageClippedToCell(nullptr, bitmap, canvas, rect, 0, 0, taCenter);
    } else {
        // Every other style goes to the shared button painter, converted to its drawing style and
        // always unchecked.
        PaintButtonControlGx(dc, rect, parentColor, EditButtonStyleToDrawStyle(buttonStyle), downButtonNum, flat,
                             active, enabled, cbUnchecked);
    }
    if (rtl) ChangeGridOrientation(true);
}

void TCustomDBGridGx::DefaultDrawColumnCell(const TRect& rect, int, TColumnGx* column, TGridDrawState) {
    // When dghFooter3D is set, the cell loses one pixel on each side for the edge and the text
    // offset drops from 2 to 1. A flat grid moves the text up one pixel more. Example: dghFooter3D
    // off on a flat grid gives dx 2 and dy 1.
    TRect r = rect;
    int dx = 2;
    if (optionsGx_ & dghFooter3D) {
        InflateRect(r, -1, -1);
        dx = 1;
    }
    const int dy = flat_ ? dx - 1 : dx;
    TCanvas* c = Canvas();
    switch (column->GetColumnType()) {
        // The field's text is looked up in the key list. A text that is not found shows the image
        // at NotInKeyListIndex. Without a field, or without an image list, only the fill is drawn.
        case ctKeyImageList: {
            c->FillRect(r);
            if (TField* f = column->Field()) {
                int index = column->KeyList()->IndexOf(f->Text());
                if (index < 0) index = column->NotInKeyListIndex();
                if (column->ImageList()) DrawImageClippedToCell(column->ImageList(), nullptr, c, r, index, 0, taCenter);
            }
            break;
        }
        case ctCheckboxes: {
            c->FillRect(r);
            TRect box = r;
            // The box is the default checkbox size, shrunk to the cell when the cell is smaller,
            // and centred. Example: with a 13 by 13 default, a 40 by 17 cell puts the box 20 - 6 =
            // 14 pixels from its left and 8 - 6 = 2 from its top.
            const int bw = std::min(DefaultCheckBoxWidth, r.Width()), bh = std::min(DefaultCheckBoxHeight, r.Height());
            box.Left = r.Left + r.Width() / 2 - bw / 2;
            box.Top = r.Top + r.Height() / 2 - bh / 2;
            box.Right = box.Left + bw;
            box.Bottom = box.Top + bh;
            PaintButtonControl(c->Handle(), box, c->Brush()->Color(), bcsCheckboxGx, 0, flat_, false, true,
                               column->CheckboxState());
            break;
        }
        default:
            // Text wraps only when the column asks for it and the grid allows multi-line rows.
            WriteTextGx(c, r, true, dx, dy, column->DisplayText(), column->Alignment(), column->Layout(),
                        column->WordWrap() && multiLineRows_, column->EndEllipsis(), 0, 0,
                        column->UseRightToLeftReading());
    }
}

// ==== Tree area =========================================================================================
// A view shown as a tree gives the first visible column an area at its left: one 18-pixel column per
// level of the record's node, with the connectors of its ancestors and the node's own sign.

namespace {
constexpr int TreeLevelWidth = 18;
}

bool TCustomDBGridGx::TreeAreaShown() const {
    // The tree area needs a view that scrolls itself, an active data link and the mem table's tree
    // view. If any of the three is missing, there is no area.
    return ViewScroll() && dataLink_->Active() && memTable_->GetTreeViewActive();
}

bool TCustomDBGridGx::TreeAreaColumn(const TColumnGx* column) const {
    // Only the first visible column carries the area, matched by pointer identity.
    return TreeAreaShown() && column && visibleColumns_->Count() > 0 && visibleColumns_->GetColumn(0) == column;
}

// The width is 18 pixels per level of the current record's node, so the record must be positioned
// first, as drawDataCell and CellTreeElementMouseDown do. Level 3 gives 54, and a level of 0 or
// below gives 0.
int TCustomDBGridGx::GetCellTreeElmentsAreaWidth() const {
    if (!TreeAreaShown()) return 0;
    return std::max(0, TreeLevelWidth * memTable_->GetTreeNodeLevel());
}

void TCustomDBGridGx::DrawCellTreeArea(int dataCol, int dataRow, TGridDrawState state, const TRect& aRect,
                                       bool cell3D) {
    TCanvas* c = Canvas();
    const TColor saved = c->Brush()->Color();
    // The area takes the first visible column's colour, or the grid's when no column is visible.
    // In a selected cell it takes the highlight colour instead; the highlight's font change lands
    // in a scratch font that is thrown away.
    TColor color = visibleColumns_->Count() > 0 ? visibleColumns_->GetColumn(0)->Color() : Color();
    if (dataLink_->Active() && PaintDataCellSelected(dataCol, dataLink_->DataSet()->Bookmark())) {
        TFont scratch;
        HighlightDataCellColor(dataCol, dataRow, AnsiString(), state, color, &scratch);
    }
    c->Brush()->SetColor(color);
    TRect r = aRect;
    // A 3D cell was shrunk by one pixel on each side. The area grows back up, left and down over
    // those edge pixels, and its right side is left as it is.
    if (cell3D) {
        --r.Top;
        --r.Left;
        ++r.Bottom;
    }
    DrawTreeArea(c, r);
    c->Brush()->SetColor(saved);
}

// One entry is made per level. For each ancestor level from 1 to level - 1 the entry is a vertical
// line when that level has a next sibling, and an empty slot otherwise. The node's own sign comes
// last: its connector runs downwards when a sibling follows. It shows minus when expanded with
// children, plus when collapsed with children, and a plain cross when it has no children.
std::vector<std::optional<TTreeElementGx>> TCustomDBGridGx::TreeAreaSigns() const {
    std::vector<std::optional<TTreeElementGx>> signs;
    if (!TreeAreaShown()) return signs;
    const int level = memTable_->GetTreeNodeLevel();
    // Example: at level 3, a level-1 ancestor with a next sibling, a level-2 ancestor without one,
    // and a collapsed node with children and no next sibling give {VLine, empty, PlusUp}.
    for (int i = 1; i < level; ++i) {
        if (memTable_->GetTreeNodeHasNextSibling(i)) signs.emplace_back(tgxVLine);
        else signs.emplace_back();
    }
    // A level below 1 returns here, with the list still empty because the loop above did not run.
    if (level < 1) return signs;
    const bool more = memTable_->GetTreeNodeHasNextSibling(level);
    TTreeElementGx sign = more ? tgxCrossUpDown : tgxCrossUp;
    if (memTable_->GetTreeNodeHasChildren()) {
        if (memTable_->GetTreeNodeExpanded()) sign = more ? tgxMinusUpDown : tgxMinusUp;
        else sign = more ? tgxPlusUpDown : tgxPlusUp;
    }
    signs.emplace_back(sign);
    return signs;
}

// The return value is the x just right of the last level column, which is where the cell's content
// may begin.
int TCustomDBGridGx::DrawTreeArea(TCanvas* canvas, const TRect& aRect) {
    const std::vector<std::optional<TTreeElementGx>> signs = TreeAreaSigns();
    const int level = static_cast<int>(signs.size());
    const bool rowLines = (options_ & dgRowLines) != 0;
    // With no row lines, or no levels, lineLevel is -1, so only the first level gets its row line
    // in the loop.
    const int lineLevel = rowLines && level > 0 ? memTable_->GetTreeLineLevel() : -1;
    // Dots of neighbouring rows line up however far the grid is scrolled.
    const bool dotPhase = DefaultRowHeight() % 2 != 0 && TopRow() % 2 != 0;
    const TColor area = canvas->Brush()->Color();  // the signs leave their own brush behind
    // A node deeper than its column is wide shows what the cell holds: the column line right of it
    // and the columns beyond keep their own picture. The row line below the cell and the silver
    // line's reach above it are the area's own.
    const gridshared::ClipScope clip(canvas->Handle(), TRect(aRect.Left, aRect.Top - 2, aRect.Right, aRect.Bottom + 1));
    // The loop also stops at the cell's right edge, so a deep node in a narrow column draws only
    // the level columns that start inside the cell.
    int x = aRect.Left;
    for (int i = 1; i <= level && x < aRect.Right; ++i) {
        TRect box(x, aRect.Top, x + TreeLevelWidth, aRect.Bottom);
        // The brush is reset on every level because the row-line fill and the previous sign both
        // leave a different brush behind.
        canvas->Brush()->SetColor(area);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->FillRect(box);
        // The row line goes under the first level always and under the others as the view asks:
        // painted over in the grid's colour, with the column's connector reaching through it.
        if (rowLines && (i == 1 || (lineLevel >= 0 && lineLevel <= i))) {
            canvas->Brush()->SetColor(Color());
            canvas->FillRect(TRect(x, aRect.Bottom, x + TreeLevelWidth, aRect.Bottom + 1));
            // The box grows one pixel down so the sign's connector runs through the row line that
            // was just painted over.
            ++box.Bottom;
        }
        // An empty slot draws nothing beyond the fill, so that level shows no connector.
        if (const auto& sign = signs[static_cast<std::size_t>(i - 1)])
            DrawTreeElement(canvas, box, *sign, dotPhase, 1.0, 1.0);
        x += TreeLevelWidth;
    }
    // x is taken from the full level count rather than from the loop, so the silver line and the
    // return value stand at the area's full width even when the loop stopped early.
    x = aRect.Left + TreeLevelWidth * level;
    canvas->Brush()->SetColor(area);
    // The silver line runs along the area's right edge, from the row line up to two pixels above
    // the cell. That reach stays inside the clip, which allows Top - 2.
    if (rowLines && level > 0) {
        PenScope pen(canvas);
        canvas->Pen()->SetColor(clSilver);
        canvas->Pen()->SetStyle(psSolid);
        canvas->MoveTo(x - 1, aRect.Bottom);
        canvas->LineTo(x - 1, aRect.Top - 2);
    }
    return x;
}

// Reports whether the point lies in the tree area of a data row of the view. When checkOnly is
// false, a hit on the node's own sign also flips its expansion. Points off the tree column or
// outside the view's records give false.
bool TCustomDBGridGx::CellTreeElementMouseDown(int x, int y, bool checkOnly) {
    if (!TreeAreaShown() || visibleColumns_->Count() == 0) return false;
    const TGridCoord cell = MouseCoord(x, y);
    const int dataRow = cell.Y - topDataOffset_;
    // RawToDataColumn is range-checked before columns_ is indexed, and the row must lie among the
    // view's records.
    if (cell.X < 0 || RawToDataColumn(cell.X) < 0 || RawToDataColumn(cell.X) >= columns_->Count() ||
        !TreeAreaColumn(columns_->Items(RawToDataColumn(cell.X))) || dataRow < 0 ||
        dataRow >= memTable_->GetViewRecordCount())
        return false;
    const TRect r = CellRect(cell.X, cell.Y);
    int width = 0;
    bool expanded = false;
    {
        InstantRead read(this, dataRow);
        width = GetCellTreeElmentsAreaWidth();
        expanded = memTable_->GetTreeNodeExpanded();
    }
    // Example: at level 2 the area is 36 pixels wide. x from Left to Left + 35 is a hit, and only
    // Left + 18 to Left + 35 toggles.
    if (x < r.Left || x >= r.Left + width) return false;
    // Only the node's own sign, the last level column, toggles; the connectors left of it do not.
    if (!checkOnly && x >= r.Left + width - TreeLevelWidth) setTreeNodeExpanded(dataRow, !expanded);
    return true;
}

// ==== Events fired while painting ======================================================================

void TCustomDBGridGx::GetCellParams(TColumnGx* column, TFont* font, TColor& background, TGridDrawState state) {
    // Each of these three events fires only when assigned. The handler can change the font and
    // background in place before the cell is painted.
    if (OnGetCellParams) OnGetCellParams(this, column, font, background, state);
}

void TCustomDBGridGx::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state) {
    if (OnDrawDataCell) OnDrawDataCell(this, rect, field, state);
}

void TCustomDBGridGx::DrawColumnCell(const TRect& rect, int dataCol, TColumnGx* column, TGridDrawState state) {
    if (OnDrawColumnCell) OnDrawColumnCell(this, rect, dataCol, column, state);
}

// ==== DrawCell ==========================================================================================

void TCustomDBGridGx::DrawCell(int aCol, int aRow, TRect aRect, TGridDrawState aState) {
    // The cell's coordinates go into the shared cell params before any early return, so later code
    // reading those params sees the cell being drawn.
    colCellParams_->Col = aCol;
    colCellParams_->Row = aRow;
    bool highlighted = false, pressed = false;
    // An empty or inverted rectangle draws nothing.
    if (aRect.Right <= aRect.Left) return;
    TCanvas* c = Canvas();
    // While the grid is loading, only the grid's background is filled.
    if (Loading()) {
        c->Brush()->SetColor(Color());
        c->FillRect(aRect);
        return;
    }
    const bool cell3D = CellHave3DRect(aCol, aRow, aRect, aState);
    int dataCol = 0, dataRow = 0;
    const TCellTypeGx cellType = GetCellType(aCol, aRow, dataCol, dataRow);
    dataCol = RawToDataColumn(aCol);
    dataRow = aRow - topDataOffset_;
    // work is the content rectangle: one pixel inside for a 3D cell, which also gets a text offset
    // of 1 instead of 2. A flat grid sets the vertical offset one lower. Example: a 3D cell on a
    // flat grid gives dx 1 and dy 0.
    TRect work = aRect;
    if (cell3D) InflateRect(work, -1, -1);
    const int textDX = cell3D ? 1 : 2;
    const int textDY = flat_ ? textDX - 1 : textDX;
    const bool fixed = (aState & gdFixed) != 0;
    bool dataLike = false;

    // Cells are dispatched by band. Fixed cells left of the data columns go to the indicator;
    // cells of a column go to the title row, another header row, an inactive link, the footer and
    // spacer rows, or the data rows; anything else gets its background only.
    if (fixed && dataCol < 0) {
        drawIndicatorCell(aCol, aRow, dataCol, dataRow, cellType, work, aState, textDX, highlighted);
    } else if (dataCol >= 0 && dataCol < columns_->Count()) {
        TColumnGx* column = columns_->Items(dataCol);
        // Body cells and frozen data cells start with the column's font and colour, and header
        // cells with the title's. The band painters may override both.
        if (!fixed || (dataCol >= 0 && dataRow >= 0)) {
            c->Font()->Assign(column->Font());
            c->Brush()->SetColor(column->Color());
        } else {
            c->Font()->Assign(column->Title()->Font());
            c->Brush()->SetColor(column->Title()->Color());
        }
        if (aRow == 0 && (options_ & dgTitles)) {
            drawTitleCell(aCol, aRow, dataCol, dataRow, cellType, aRect, work, aState, textDX, textDY, pressed,
                          highlighted);
        } else if (dataRow < 0) {
            DrawSubTitleCell(aCol, aRow, dataCol, dataRow, cellType, aRect, aState, highlighted);
        } else if (!dataLink_->Active()) {
            c->FillRect(work);
            dataLike = true;
        } else if (dataRow >= dataLink_->RecordCount() && footerRowCount_ > 0) {
            drawFooterArea(aCol, aRow, dataCol, dataRow, cellType, work, aState, textDX, textDY, highlighted);
            dataLike = true;
        } else {
            drawDataCell(aCol, aRow, dataCol, dataRow, aRect, work, aState, cell3D, textDX, textDY, highlighted);
            dataLike = true;
        }
    } else {
        // A raw column without a column (a grid with nothing to show): its background only.
        c->Brush()->SetColor(fixed ? FixedColor() : Color());
        c->FillRect(aRect);
    }

    // The focus frame is drawn only on body cells, and only when the cell is focused with default
    // drawing on. The grid must be focused and the parent form's active control, outside design
    // time, with no row select and no update lock, and the style, if any, must allow it.
    if (dataLike && gridDefaultDrawing_ && (aState & gdFocused) && Focused() && !Designing() &&
        !(options_ & dgRowSelect) && updateLock_ == 0) {
        TCustomForm* form = GetParentForm(this);
        if (form && form->ActiveControl() == this && (!style_ || style_->DrawFocusFrame())) c->DrawFocusRect(work);
    }
    // The edge comes after the content, over the full cell: work grows back by one. pressed comes
    // from the title painter and highlighted from whichever painter ran.
    if (cell3D) {
        InflateRect(work, 1, 1);
        DrawEdgeGx(c, work, pressed, highlighted, true, true);
    }
    // The upper levels of a multi-level title are drawn last. They go into the space above the
    // leaf that drawTitleCell left free.
    if (aRow == 0 && (options_ & dgTitles) && dataCol >= 0 && dataCol < columns_->Count() && useMultiTitle_)
        drawUpperTitleLevels(aCol, aRow, dataCol, dataRow, cellType, aRect, work, aState, textDY, highlighted);
}

void TCustomDBGridGx::drawIndicatorCell(int aCol, int aRow, int dataCol, int dataRow, TCellTypeGx cellType,
                                        const TRect& work, TGridDrawState state, int textDX, bool& highlighted) {
    TCanvas* c = Canvas();
    // The spacer row's indicator cell takes the grid colour instead of the fixed colour unless
    // dghFrozen3D is on.
    TColor brush = FixedColor();
    if (footerRowCount_ > 0 && dataRow == RowCount() - footerRowCount_ - 1 - topDataOffset_ &&
        !(optionsGx_ & dghFrozen3D))
        brush = Color();
    c->Brush()->SetColor(brush);
    if (!dataLink_->Active()) {
        c->FillRect(work);
        return;
    }
    // When everything is selected, every indicator starts out selected. A row holding a record, or
    // any non-negative row when there are no footers, instead asks the selection about its own
    // bookmark, which only dgMultiSelect can make true.
    bool selected = PaintSelectionType() == gstAll;
    const bool holdsRecord = dataRow >= 0 && dataRow < dataLink_->RecordCount();
    if (holdsRecord || (footerRowCount_ == 0 && dataRow >= 0)) {
        InstantRead read(this, dataRow);
        selected = (options_ & dgMultiSelect) && PaintDataCellSelected(dataCol, dataLink_->DataSet()->Bookmark());
    }
    if (selected) {
        TColor color = c->Brush()->Color();
        highlighted = HighlightNoDataCellColor(aCol, aRow, dataCol, dataRow, cellType, state, true, color, c->Font());
        c->Brush()->SetColor(color);
    }
    c->FillRect(work);
    // Only the current row or a selected row shows an image.
    const bool current = dataRow >= 0 && IsCurrentRow(dataRow);
    if (!current && !selected) return;
    int image = -1;
    TDataSet* ds = dataLink_->DataSet();
    if (ds) {
        // The image index follows the dataset's state. In browse: 5 for current and selected, 6
        // for current while searching in place, 0 for current, and none for a selected row that is
        // not current. Edit gives 1, insert 2, and any other state 0. With no dataset there is no
        // image.
        switch (ds->State()) {
            case dsBrowse:
                if (current && selected) image = 5;
                else if (current && InplaceSearching()) image = 6;
                else if (current) image = 0;
                break;
            case dsEdit: image = 1; break;
            case dsInsert: image = 2; break;
            default: image = 0;
        }
    }
    if (image >= 0 && DBGridGxIndicators) {
        // The image is right-aligned, textDX in from the cell's right, and centred vertically.
        // Example: work 0..20 across and 0..18 down with a 10 by 16 image and textDX 2 give x = 8
        // and y = 1.
        const int x = work.Right - DBGridGxIndicators->Width() - textDX;
        const int y = (work.Top + work.Bottom - DBGridGxIndicators->Height()) / 2;
        DBGridGxIndicators->Draw(c, x, y, image, true);
    }
    // The raw row that carries the current-record marker is remembered.
    if (current) indicatorRow_ = dataRow + topDataOffset_;
}

void TCustomDBGridGx::drawTitleCell(int aCol, int aRow, int dataCol, int dataRow, TCellTypeGx cellType,
                                    const TRect& aRect, TRect& work, TGridDrawState state, int textDX, int textDY,
                                    bool& pressed, bool& highlighted) {
    TCanvas* c = Canvas();
    TColumnGx* column = columns_->Items(dataCol);
    TColumnTitleGx* title = column->Title();
    // Only the column whose title button is held down is drawn pressed.
    pressed = pressedTitleCol_ == aCol && titleButtonDown_;
    AnsiString caption;
    THeadTreeNode* leaf = nullptr;
    // A multi-level title's leaf shows its own text. work shrinks to the leaf's height at the
    // bottom, plus 3, which leaves the top for the group captions. Example: bottom 40 and
    // CellHeight 18 give top 25.
    if (useMultiTitle_ && static_cast<std::size_t>(dataCol) < leafFieldArr_.size())
        leaf = leafFieldArr_[static_cast<std::size_t>(dataCol)].FLeaf;
    if (leaf) {
        work.Top = work.Bottom - leaf->CellHeight + 3;
        caption = leaf->NodeText;
    } else {
        caption = title->Caption();
    }
    int imageWidth = 0;
    // A title image replaces the caption, and the text area must keep room for the image's width.
    const bool titleImage = titleImages_ && title->ImageIndex() != -1;
    if (titleImage) {
        caption = AnsiString();
        imageWidth = titleImages_->Width();
    }
    TRect textRect = work;
    TSortMarkerGx marker = title->SortMarker();
    // The handler runs before the layout so that its marker, pressed flag and background shape
    // what follows. Its font change is overwritten when the title font is assigned again below,
    // and then it runs a second time for the font.
    if (column->Field() && OnGetBtnParams) {
        TColor background = c->Brush()->Color();
        OnGetBtnParams(this, column, c->Font(), background, marker, pressed);
        c->Brush()->SetColor(background);
    }
    // A pressed title shifts its content by 2 pixels when titles are multi-line (a multi-level
    // title, a set height or a set line count) and by 1 otherwise. An unpressed title is not
    // shifted.
    const int offset = !pressed ? 0 : (useMultiTitle_ || titleHeight_ != 0 || titleLines_ != 0) ? 2 : 1;
    textRect.Top += offset;
    int markerImage = marker == smDownGx ? 0 : marker == smUpGx ? 1 : -1;
    int digitsWidth = 0;
    bool drawDigits = false;
    const AnsiString digits = AnsiString(std::to_string(title->SortIndex()).c_str());
    // The marker takes 16 pixels at the right. Digits are measured in SortMarkerFont only when
    // more than one column is sort-marked, with the canvas font swapped in and restored around the
    // measurement.
    if (markerImage >= 0) {
        textRect.Right -= 16;
        if (sortMarkedColumns_->Count() > 1 && SortMarkerFont) {
            TFont saved;
            saved.Assign(c->Font());
            c->Font()->Assign(SortMarkerFont);
            digitsWidth = c->TextWidth(digits);
            c->Font()->Assign(&saved);
            drawDigits = digitsWidth != 0;
        }
        // When the text would be narrower than the title image, the marker is dropped and 14 minus
        // the digit width is given back. If it is still too narrow, the digits go too, and their
        // width plus 2 comes back. Example: with 6-pixel digits, -16 becomes -8 and then 0.
        if (textRect.Right < textRect.Left + imageWidth) {
            textRect.Right += 14 - digitsWidth;
            markerImage = -1;
            if (textRect.Right < textRect.Left + imageWidth) {
                textRect.Right += digitsWidth + 2;
                drawDigits = false;
            }
        }
    }
    // The title font replaces whatever the first handler call left on the canvas.
    c->Font()->Assign(title->Font());
    if (column->Field() && OnGetBtnParams) {
        TColor background = c->Brush()->Color();
        TSortMarkerGx m = marker;
        OnGetBtnParams(this, column, c->Font(), background, m, pressed);
    }
    const bool multi = CellIsMultiSelected(aCol, aRow, dataCol, TBookmark());
    TColor color = c->Brush()->Color();
    highlighted = HighlightNoDataCellColor(aCol, aRow, dataCol, dataRow, cellType, state, multi, color, c->Font());
    c->Brush()->SetColor(color);
    // The strip right of textRect is filled here, because that is where the marker and digits go
    // and the text writers are given only textRect.
    c->FillRect(TRect(textRect.Right, work.Top, work.Right, work.Bottom));

    const bool vertical = title->Orientation() == tohVertical;
    const bool sized = titleHeight_ != 0 || titleLines_ != 0;
    // Multi-line titles centre the text vertically with wrapping, and are centred horizontally
    // under a multi-level title. Single-line titles are top-aligned without wrapping and also move
    // right by the press offset. Vertical titles are written bottom-aligned, two pixels lower.
    if (useMultiTitle_ || sized) {
        const TAlignment a = useMultiTitle_ ? taCenter : title->Alignment();
        if (vertical)
            WriteTextVerticalGx(c, textRect, true, textDX, textDY + 2, caption, a, tlBottom, title->EndEllipsis(),
                                false);
        else
            WriteCellText(column, c, textRect, true, textDX, textDY, caption, a, tlCenter, true, title->EndEllipsis(),
                          offset, -offset);
    } else {
        OffsetRect(textRect, offset, 0);
        if (vertical)
            WriteTextVerticalGx(c, textRect, true, textDX, textDY + 2, caption, title->Alignment(), tlBottom,
                                title->EndEllipsis(), false);
        else
            WriteCellText(column, c, textRect, true, textDX, textDY, caption, title->Alignment(), tlTop, false,
                          title->EndEllipsis(), offset, -offset);
    }
    // The title image uses the same rectangle, press offset and alignment as the caption would
    // have.
    if (titleImage)
        DrawImageClippedToCell(titleImages_, nullptr, c, textRect, title->ImageIndex(), offset,
                               useMultiTitle_ ? taCenter : title->Alignment());
    // Without the marker image list, neither marker nor digits are drawn.
    if (!DBGridGxSortMarkerImages) return;
    // The digits stand where the marker's row is, whether or not the marker itself fitted.
    const int markerY = (work.Bottom + work.Top - DBGridGxSortMarkerImages->Height()) / 2 + offset;
    if (markerImage >= 0) {
        // The marker stands left of the digits, and both move with the press offset. Example: cell
        // right 100, a 16-pixel image and 6-pixel digits put the marker at 76 and the digits at
        // 92.
        const int x = aRect.Right - DBGridGxSortMarkerImages->Width() - 2 - digitsWidth + offset;
        DBGridGxSortMarkerImages->Draw(c, x, markerY, markerImage, true);
    }
    if (drawDigits) {
        c->Font()->Assign(SortMarkerFont);
        if (highlighted) c->Font()->SetColor(clWhite);
        c->TextOut(aRect.Right - digitsWidth - 2 + offset, markerY - 1, digits);
        // After the digits, the grid's title font goes back on the canvas, turned white again when
        // the cell is highlighted.
        c->Font()->Assign(titleFont_.get());
        if (highlighted) c->Font()->SetColor(clWhite);
    }
}

void TCustomDBGridGx::drawUpperTitleLevels(int aCol, int aRow, int dataCol, int dataRow, TCellTypeGx cellType,
                                           const TRect& aRect, const TRect& work, TGridDrawState state, int textDY,
                                           bool highlighted) {
    // Without a leaf for this data column there are no group levels to draw.
    if (static_cast<std::size_t>(dataCol) >= leafFieldArr_.size()) return;
    THeadTreeNode* node = leafFieldArr_[static_cast<std::size_t>(dataCol)].FLeaf;
    if (!node) return;
    TCanvas* c = Canvas();
    TColumnGx* column = columns_->Items(dataCol);
    // Group captions use the title font, on the highlight colour when the leaf was highlighted and
    // on the fixed colour otherwise.
    c->Font()->Assign(titleFont_.get());
    if (highlighted) {
        TColor color = c->Brush()->Color();
        const bool multi = CellIsMultiSelected(aCol, aRow, dataCol, TBookmark());
        HighlightNoDataCellColor(aCol, aRow, dataCol, dataRow, cellType, state, multi, color, c->Font());
        c->Brush()->SetColor(color);
    } else {
        c->Brush()->SetColor(FixedColor());
    }
    const bool colLines = (options_ & dgColLines) != 0, rowLines = (options_ & dgRowLines) != 0;
    const bool fixed3D = (state & gdFixed) && (optionsGx_ & dghFixed3D);
    // The last frozen column while the scrolling part is scrolled: its group share stops at its edge.
    const bool lastFrozenScrolled = frozenCols_ > 0 && aCol == FixedCols() - 1 && LeftCol() != FixedCols();
    TRect r = work;
    // The walk goes up from the leaf to just below the root. Each pass paints the parent's share
    // of this cell, then carries on with the parent as the node and its band as r.
    while (node->ParentNode && node->ParentNode != headTree_.get()) {
        THeadTreeNode* parent = node->ParentNode;
        TRect p;
        // The parent's band sits directly above the child's top, one pixel higher when there are
        // row lines, which leaves room for the line between them.
        p.Bottom = r.Top - (rowLines ? 1 : 0);
        p.Top = p.Bottom - parent->CellHeight;
        // The group's left edge is found by subtracting the widths of the siblings before the
        // node, plus one column line each. The sibling list is circular, hence the stop when it
        // wraps to the first child. Example: siblings 50 and 60 wide with column lines give 112.
        int preceding = 0;
        for (THeadTreeNode* n = parent->FirstChild; n && n != node; n = n->NextSibling) {
            preceding += n->CellWidth + (colLines ? 1 : 0);
            if (n->NextSibling == parent->FirstChild) break;
        }
        p.Left = r.Left - preceding;
        p.Right = p.Left + parent->CellWidth;
        TRect share = p;
        const int leftCut = p.Left - aRect.Left;     // negative when cut
        const int rightCut = aRect.Right - p.Right;  // negative when cut
        const bool cutLeft = leftCut < 0, cutRight = rightCut < 0;
        if (cutLeft) share.Left = aRect.Left;
        // A cut right side reaches one pixel past the cell so it covers the column line, except on
        // the last frozen column while the grid is scrolled.
        if (cutRight) share.Right = aRect.Right + (lastFrozenScrolled ? 0 : 1);
        TRect inner = share;
        if (fixed3D) InflateRect(inner, 0, -1);
        // A cut side's margin reaches out to the group's own edge (less 2 pixels), so every slice
        // lays the caption out over the whole group and paints only its own part of it.
        int leftMarg = 0, rightMarg = 0;
        if (!cutLeft) {
            // An uncut side gets a two-pixel band of background, and the text starts inside that
            // band.
            c->FillRect(TRect(inner.Left, inner.Top, inner.Left + 2, inner.Bottom));
            inner.Left += 2;
        } else {
            // leftCut is negative here. Example: a group starting 30 pixels left of the cell gives
            // a margin of -28.
            leftMarg = leftCut + 2;
        }
        if (!cutRight) {
            c->FillRect(TRect(inner.Right - 2, inner.Top, inner.Right, inner.Bottom));
            inner.Right -= 2;
        } else {
            // The last term is the extra pixel the share took, 0 or 1. Example: a group ending 40
            // pixels past the cell, with the extra pixel, gives -40 + 2 + 1 = -37, which puts the
            // text's right edge 2 pixels inside the group.
            rightMarg = rightCut + 2 + (share.Right - aRect.Right);
        }
        WriteCellText(column, c, inner, true, 0, textDY, parent->NodeText, taCenter, tlCenter, true,
                      column->Title()->EndEllipsis(), leftMarg, rightMarg);
        // The mark is set on the parent here, and Paint clears every mark after each paint through
        // ClearPainted.
        parent->Painted = true;
        // The edge is drawn only on uncut sides, so the slices of a group join with no edge
        // between them.
        if (fixed3D) DrawEdgeGx(c, share, false, highlighted, !cutLeft, !cutRight);
        if (rowLines) {
            PenScope pen(c);
            // The line below the band is grey on a flat grid and black otherwise, and the pen is
            // restored afterwards.
            c->Pen()->SetColor(flat_ ? clGray : clBlack);
            c->MoveTo(share.Left, share.Bottom);
            c->LineTo(share.Right, share.Bottom);
        }
        node = parent;
        r = p;
    }
}

void TCustomDBGridGx::DrawSubTitleCell(int aCol, int aRow, int, int, TCellTypeGx cellType, const TRect& aRect,
                                       TGridDrawState state, bool& highlighted) {
    TCanvas* c = Canvas();
    // The data column is worked out here from the indicator option; the passed-in coordinates are
    // ignored.
    const int dataCol = (options_ & dgIndicator) ? aCol - 1 : aCol;
    const int dataRow = aRow - topDataOffset_;
    TColumnGx* column = dataCol >= 0 && dataCol < columns_->Count() ? columns_->Items(dataCol) : nullptr;
    // A filter cell is the row just above the records, right of the indicator, in a visible filter
    // column.
    if (FilterRowVisible() && aRow == topDataOffset_ - 1 && aCol >= indicatorOffset_ && column &&
        FilterCellVisible(dataCol)) {
        // A flat drop-down button is a fixed width and others are a scroll bar's width. A flat
        // button also takes a one-pixel separator.
        const int buttonWidth = flat_ ? FlatButtonWidth : GetSystemMetrics(SM_CXVSCROLL);
        const bool button = FilterDropDownButtonVisible(dataCol);
        const int separator = flat_ && button ? 1 : 0;
        TRect textRect = aRect;
        if (button) textRect.Right -= buttonWidth + separator;
        // Filter text is written in the grid's font in blue, on the fixed colour brightened by 8,
        // unless highlighting changes them.
        c->Font()->Assign(Font());
        c->Font()->SetColor(clBlue);
        TColor color = BrightenColor(FixedColor(), 8);
        const bool multi = CellIsMultiSelected(aCol, aRow, dataCol, TBookmark());
        highlighted = HighlightNoDataCellColor(aCol, aRow, dataCol, dataRow, cellType, state, multi, color, c->Font());
        c->Brush()->SetColor(color);
        WriteTextGx(c, textRect, true, 1, 1, GetFilterValue(dataCol), taLeftJustify, column->Layout(), false, false, 0,
                    0, false);
        // The pen takes the brush colour so the Rectangle separator below comes out as one solid
        // strip of background.
        c->Pen()->SetColor(c->Brush()->Color());
        if (button) {
            if (flat_) {
                c->Rectangle(TRect(textRect.Right, aRect.Top, textRect.Right + 1, aRect.Bottom));
                textRect.Right += 1;
            }
            TRect b(textRect.Right, aRect.Top, textRect.Right + buttonWidth, aRect.Top + editButtonHeight_);
            // A flat button moves back onto the separator column, where its own one-pixel divider
            // is drawn.
            if (flat_) OffsetRect(b, -1, 0);
            PaintInplaceButton(column, c, ebsDropDownGx, b, aRect, 0, false, flat_, dataLink_->Active(),
                               c->Brush()->Color(), nullptr);
            // Below a button shorter than the row, the rest of the column is filled with the
            // background.
            if (editButtonHeight_ < DefaultRowHeight())
                c->FillRect(TRect(b.Left, b.Bottom, b.Right, aRect.Bottom));
        }
        return;
    }
    // Other header rows show the title colour for data cells and the fixed colour otherwise,
    // highlighted when selected.
    TColor color = column && cellType.HorzType == hctDataGx ? column->Title()->Color() : FixedColor();
    const bool multi = CellIsMultiSelected(aCol, aRow, dataCol, TBookmark());
    highlighted = HighlightNoDataCellColor(aCol, aRow, dataCol, dataRow, cellType, state, multi, color, c->Font());
    c->Brush()->SetColor(color);
    c->FillRect(aRect);
}

bool TCustomDBGridGx::previousRecordText(TColumnGx* column, int dataRow, AnsiString& text) {
    // A view reads the row above in place while that row is on screen; otherwise the link's window
    // steps back one record, and its first record has none before it.
    const bool view = ViewScroll();
    const int active = dataLink_->ActiveRecord();
    // A view returns false when the row is the first one shown; the link does so at its first
    // record. text is left unchanged in both cases.
    if (view ? dataRow + topDataOffset_ <= TopRow() : active <= 0) return false;
    // giveBack restores the read position on both the normal path and the throwing path.
    auto giveBack = [&] {
        if (view) InstantReadRecordLeave();
        else dataLink_->SetActiveRecord(active);
    };
    // The shared params are filled for the previous record. Their font is pointed at a scratch
    // copy, so a GetCellParams handler's font change stays off the canvas.
    TColCellParamsGx* p = SharedColCellParams();
    TFont scratch;
    if (view) InstantReadRecordEnter(dataRow - 1);
    else dataLink_->SetActiveRecord(active - 1);
    try {
        column->FillColCellParams(p);
        scratch.Assign(p->Font);
        p->Font = &scratch;
        TColor background = p->Background;
        GetCellParams(column, &scratch, background, p->State);
        p->Background = background;
        column->GetColCellParams(false, p);
    } catch (...) {
        // The font pointer is cleared before leaving on either path, because it points at a local
        // that dies here.
        p->Font = nullptr;
        giveBack();
        throw;
    }
    p->Font = nullptr;
    giveBack();
    // The text has been through the same handler and column processing as the current row's, so
    // drawDataCell compares like with like.
    text = p->Text;
    return true;
}

void TCustomDBGridGx::drawDataCell(int aCol, int aRow, int dataCol, int dataRow, const TRect& aRect, TRect& work,
                                   TGridDrawState state, bool cell3D, int textDX, int textDY, bool& highlighted) {
    (void)aRow;
    TCanvas* c = Canvas();
    TColumnGx* column = columns_->Items(dataCol);
    // The row's record stays readable through the whole method.
    InstantRead read(this, dataRow);
    TDataSet* ds = dataLink_->DataSet();
    // Rows are striped only when the column's colour equals the grid's, compared as RGB so a
    // system colour matches its value. The link must also be active, with a sequenced dataset or
    // virtual records. Example: record number 3 takes OddRowColor.
    if (ColorToRGB(column->Color()) == ColorToRGB(Color()) && dataLink_->Active() &&
        (ds->IsSequenced() || SumListVirtualRecordsActive())) {
        const int recNo = SumListGetRecNo();
        c->Brush()->SetColor(recNo % 2 != 0 ? OddRowColor() : EvenRowColor());
    }
    bool treeDrawn = false;
    // The tree area is drawn first and the content starts after it. In a 3D cell the content
    // starts one pixel less far in, because the area grew left by one.
    if (TreeAreaColumn(column) && GetCellTreeElmentsAreaWidth() > 0) {
        DrawCellTreeArea(dataCol, dataRow, state, work, cell3D);
        work.Left += GetCellTreeElmentsAreaWidth() - (cell3D ? 1 : 0);
        treeDrawn = true;
    }
    // saved holds the content rectangle before the buttons are reserved. Button clipping uses it,
    // and work returns to it at the end.
    const TRect saved = work;
    int editStyle = 0, buttonsWidth = 0;
    if (column->AlwaysShowEditButton()) {
        editStyle = PaintColumnEditStyle(column);
        buttonsWidth = ColumnEditButtonsWidth(column);
        work.Right -= buttonsWidth;
    }
    // The params start from the column and the canvas. The handler and then the column's own
    // GetColCellParams may each change text, alignment, background, image or checkbox.
    TColCellParamsGx* p = colCellParams_.get();
    p->State = state;
    p->Font = c->Font();
    p->Alignment = column->Alignment();
    p->Background = c->Brush()->Color();
    p->Text = column->DisplayText();
    // The display text is kept before the handlers run, because highlighting and the in-place
    // search overlay use the field's own text.
    const AnsiString displayText = p->Text;
    p->ImageIndex = column->GetImageIndex();
    p->CheckboxState = column->CheckboxState();
    GetCellParams(column, c->Font(), p->Background, state);
    column->GetColCellParams(false, p);
    TGridDrawState drawState = state;
    highlighted = HighlightDataCellColor(dataCol, dataRow, displayText, drawState, p->Background, c->Font());
    // The highlight adds gdSelected to drawState, so the draw events fired below see the cell as
    // selected.
    if (highlighted) drawState |= gdSelected;
    c->Brush()->SetColor(p->Background);

    bool duplicate = false;
    // A text equal to the previous record's is blanked along with its image. The flag also hides
    // the row line above, further down.
    if (column->HideDuplicates()) {
        AnsiString previous;
        if (previousRecordText(column, dataRow, previous) && previous == p->Text) {
            p->Text = AnsiString();
            p->ImageIndex = -1;
            duplicate = true;
        }
    }

    // Default drawing needs some width left after the buttons.
    if (gridDefaultDrawing_ && work.Right > work.Left) {
        // The image sits in a box 4 pixels wider than the image list, filled with the column
        // colour. The text starts one pixel after the box.
        if (column->ImageList() && column->ShowImageAndText()) {
            const TColor background = c->Brush()->Color();
            c->Brush()->SetColor(column->Color());
            c->FillRect(work);
            const TRect box(work.Left, work.Top, work.Left + column->ImageList()->Width() + 4, work.Bottom);
            DrawImageClippedToCell(column->ImageList(), nullptr, c, box, p->ImageIndex, 0, taCenter);
            c->Brush()->SetColor(background);
            work.Left = box.Right + 1;
        }
        switch (column->GetColumnType()) {
            case ctKeyImageList:
                c->FillRect(work);
                if (column->ImageList())
                    DrawImageClippedToCell(column->ImageList(), nullptr, c, work, p->ImageIndex, 0, taCenter);
                break;
            case ctCheckboxes: {
                c->FillRect(work);
                TRect box;
                const int w = work.Width(), h = work.Height();
                const int bw = w < DefaultCheckBoxWidth ? w : DefaultCheckBoxWidth;
                const int bh = h < DefaultCheckBoxHeight ? h : DefaultCheckBoxHeight;
                // The checkbox is centred and shrunk to the cell, as in DefaultDrawColumnCell.
                box.Left = work.Left + w / 2 - bw / 2;
                box.Top = work.Top + h / 2 - bh / 2;
                box.Right = box.Left + bw;
                box.Bottom = box.Top + bh;
                PaintButtonControl(c->Handle(), box, c->Brush()->Color(), bcsCheckboxGx, 0, flat_, false, true,
                                   p->CheckboxState);
                break;
            }
            default:
                WriteCellText(column, c, work, true, textDX, textDY, p->Text, p->Alignment, column->Layout(),
                              column->WordWrap() && multiLineRows_, column->EndEllipsis(), 0, 0);
        }
    }

    // Buttons are laid out left to right from the end of the text area, inside the reserved width.
    // A flat grid adds one pixel per button.
    if (column->AlwaysShowEditButton()) {
        const int f = flat_ ? 1 : 0;
        TRect b(work.Right, work.Top, work.Right + editButtonWidth_ + f, work.Top + editButtonHeight_);
        if (editStyle != 0) {
            TRect mb = b;
            // In a 3D cell the main button moves one pixel right and one up, into the pixels the
            // inset took.
            if (cell3D) OffsetRect(mb, 1, -1);
            const TEditButtonStyleGx main = editStyle == 1 ? ebsEllipsisGx : editStyle == 5 ? ebsUpDownGx : ebsDropDownGx;
            PaintInplaceButton(column, c, main, mb, saved, 0, false, flat_, dataLink_->Active(), c->Brush()->Color(),
                               nullptr);
            // On a flat 3D cell, the pixel column left of a button that lies inside the cell is
            // filled to the cell's bottom.
            if (flat_ && cell3D && mb.Left > saved.Left) c->FillRect(TRect(mb.Left - 1, mb.Top, mb.Left, saved.Bottom));
            b.Left += editButtonWidth_ + f;
        }
        TEditButtonsGx* buttons = column->EditButtons();
        for (int i = 0; i < buttons->Count(); ++i) {
            TEditButtonGx* eb = buttons->Items(i);
            if (!eb->Visible()) continue;
            // A button width below 1 falls back to the grid's edit button width.
            const int w = eb->Width() < 1 ? editButtonWidth_ : eb->Width() + f;
            TRect r(b.Left, b.Top, b.Left + w + f, b.Bottom);
            PaintInplaceButton(column, c, eb->Style(), r, saved, 0, false, flat_, dataLink_->Active(),
                               c->Brush()->Color(), eb->Glyph());
            if (flat_ && cell3D && r.Left > saved.Left) c->FillRect(TRect(r.Left - 1, r.Top, r.Left, saved.Bottom));
            b.Left += w + f;
        }
        // In a cell narrower than its buttons the band starts at the cell's own left edge: the
        // buttons are cut to the cell, and so is what lies below them.
        if (editButtonHeight_ < DefaultRowHeight())
            c->FillRect(TRect(std::max(work.Right, saved.Left), work.Top + editButtonHeight_, work.Right + buttonsWidth,
                              work.Bottom));
    }

    bool required = false;
    // A field is marked required in the current row while the dataset is being edited or inserted,
    // when the field is required and null. The handler below can turn the mark on or off.
    if (column->HighlightRequired() && IsCurrentRow(dataRow) && ds &&
        (ds->State() == dsEdit || ds->State() == dsInsert)) {
        TField* f = column->Field();
        required = f && f->Required() && f->IsNull();
    }
    if (column->OnCheckDrawRequiredState) column->OnCheckDrawRequiredState(this, p->Text, required);
    // A cell narrower than its always-shown buttons has no room for the mark; drawn anyway it would
    // run backwards into the cell at its left.
    if (required && work.Left + 2 < work.Right - 3) {
        PenScope pen(c);
        c->Pen()->SetColor(clRed);
        c->Pen()->SetStyle(psDot);
        c->MoveTo(work.Left + 2, work.Bottom - 1);
        c->LineTo(work.Right - 3, work.Bottom - 1);
    }

    // OnDrawDataCell fires only while the columns are in their default state; OnDrawColumnCell
    // always fires. Both get the narrowed work rectangle and drawState.
    if (columns_->State() == csDefault) DrawDataCell(work, column->Field(), drawState);
    DrawColumnCell(work, dataCol, column, drawState);

    // While searching in place, the typed prefix is drawn in the search colours over the focused
    // current cell. The grid must be the active control of its form.
    if (InplaceSearching() && (drawState & gdSelected) && IsCurrentRow(dataRow) &&
        aCol == Col() && ((options_ & dgAlwaysShowSelection) || Focused()) && !Designing() && updateLock_ == 0) {
        TCustomForm* form = GetParentForm(this);
        if (form && form->ActiveControl() == this) {
            const AnsiString typed = InplaceSearchText();
            c->Brush()->SetColor(DBGridGxInplaceSearchColor);
            c->Font()->SetColor(DBGridGxInplaceSearchTextColor);
            TRect r = work;
            // The text rectangle is inset by the text offsets, with one more pixel at the bottom
            // when the horizontal offset is not zero.
            InflateRect(r, -textDX, -textDY);
            if (textDX != 0) ++r.Bottom;
            unsigned flags = DT_EXPANDTABS | DT_NOPREFIX;
            TAlignment a = column->Alignment();
            if (column->UseRightToLeftAlignment()) a = a == taLeftJustify ? taRightJustify
                                                      : a == taRightJustify ? taLeftJustify : a;
            flags |= a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
            if (column->WordWrap() && multiLineRows_) flags |= DT_WORDBREAK;
            TDrawTextParams params;
            // For right or centred text, the right margin is the width of the display text after
            // the typed prefix, so the prefix stands where it does in the full text. Example:
            // display "12345" and typed "12" give the width of "345".
            if (a != taLeftJustify) {
                const std::string& all = displayText.str();
                // A typed text longer than the display text leaves an empty rest and so a zero
                // margin.
                const std::string rest = typed.str().size() <= all.size() ? all.substr(typed.str().size()) : "";
                params.iRightMargin = c->TextWidth(AnsiString(rest));
            }
            DrawTextEx(c->Handle(), typed, -1, r, flags, &params);
        }
    }

    // For a duplicate, the row line above is painted in the column colour, so the rows run
    // together.
    if (duplicate && (options_ & dgRowLines)) {
        PenScope pen(c);
        c->Pen()->SetColor(column->Color());
        c->Pen()->SetStyle(psSolid);
        c->MoveTo(aRect.Left, aRect.Top - 1);
        c->LineTo(aRect.Right, aRect.Top - 1);
    }
    // work goes back to the pre-button rectangle, one pixel further right when a tree area was
    // drawn.
    work = saved;
    if (treeDrawn) ++work.Left;
}

void TCustomDBGridGx::drawFooterArea(int aCol, int aRow, int dataCol, int dataRow, TCellTypeGx cellType, TRect& work,
                                     TGridDrawState state, int textDX, int textDY, bool& highlighted) {
    TCanvas* c = Canvas();
    TColumnGx* column = columns_->Items(dataCol);
    // Rows after the spacer are footers numbered from 0. Example: spacer 15 and data row 17 give
    // footer 1.
    const int spacer = RowCount() - footerRowCount_ - 1 - topDataOffset_;
    if (dataRow > spacer) {
        const int n = dataRow - spacer - 1;
        TFont* font = nullptr;
        TColor color = footerColor_;
        TAlignment alignment = taLeftJustify;
        bool wordWrap = false, endEllipsis = false;
        FooterCellLook(n, column, font, color, alignment, wordWrap, endEllipsis);
        c->Font()->Assign(font);
        c->Brush()->SetColor(color);
        // In default drawing, the footer value goes through the handler, then highlighting, then
        // the text writer, with wrapping only when multi-line rows are allowed.
        if (gridDefaultDrawing_) {
            TColor background = c->Brush()->Color();
            AnsiString text = GetFooterValue(n, column);
            GetFooterParams(dataCol, n, column, c->Font(), background, alignment, state, text);
            const bool multi = CellIsMultiSelected(aCol, aRow, dataCol, TBookmark());
            highlighted = HighlightNoDataCellColor(aCol, aRow, dataCol, dataRow, cellType, state, multi, background,
                                                   c->Font());
            c->Brush()->SetColor(background);
            WriteCellText(column, c, work, true, textDX, textDY, text, alignment, column->Layout(),
                          wordWrap && multiLineRows_, endEllipsis, 0, 0);
        }
        // The footer draw event fires after default drawing, and also when default drawing is off.
        if (OnDrawFooterCell) OnDrawFooterCell(this, dataCol, n, column, work, state);
        return;
    }
    // The spacer row gets only a background, highlighted when selected.
    TColor color = c->Brush()->Color();
    const bool multi = CellIsMultiSelected(aCol, aRow, dataCol, TBookmark());
    highlighted = HighlightNoDataCellColor(aCol, aRow, dataCol, dataRow, cellType, state, multi, color, c->Font());
    c->Brush()->SetColor(color);
    c->FillRect(work);
}

// ==== Paint =============================================================================================

namespace {

// The lines of one axis of an area: one poly-polyline in the on or off colour.
void drawLines(TCanvas* c, const std::vector<TPoint>& points, int width, TColor color) {
    // The points come in pairs, each pair one segment, so every count is 2. Wide pens get flat
    // ends so the lines stop at the box edges; one-pixel pens use round ends.
    if (points.empty()) return;
    std::vector<int> counts(points.size() / 2, 2);
    c->Pen()->SetColor(color);
    c->Pen()->SetWidth(width);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetMode(pmCopy);
    c->Pen()->SetEndCap(width > 1 ? pecFlat : pecRound);
    c->PolyPolyline(points.data(), counts.data(), static_cast<int>(counts.size()));
}

// A run of cells on one axis: the first and last cell index, and the pixel where the first cell
// begins.
struct AxisCells {
    int from, to;  // cells
    int start;     // pixel where the first begins
};

}  // namespace

void TCustomDBGridGx::paintGridLines(const TGridDrawInfoGx& di) {
    TCanvas* c = Canvas();
    const TRect cr = ClientRect();
    const TGridOptions go = TCustomGrid::Options();
    // Fixed lines are button shadow on a flat grid and black otherwise. Data lines are grey when
    // the grid colour is silver, so they differ from it, and silver otherwise.
    const TColor fixedLine = flat_ ? clBtnShadow : clBlack;
    const TColor dataLine = ColorToRGB(Color()) == ColorToRGB(clSilver) ? clGray : clSilver;
    const int lwx = di.Horz.EffectiveLineWidth, lwy = di.Vert.EffectiveLineWidth;
    // When both line widths are zero there are no lines to draw.
    if (lwx <= 0 && lwy <= 0) return;
    // The last cell drawn is the last fully visible one, plus one partly visible cell when the
    // grid runs beyond it, capped at the cell count. Example: 9 full, 20 cells and room left give
    // 10.
    auto lastShown = [](const TGridAxisDrawInfo& a) {
        int last = a.LastFullVisibleCell;
        if (last + 1 < a.GridCellCount && a.FullVisBoundary < a.GridExtent) ++last;
        return std::min(last, a.GridCellCount - 1);
    };
    const int lastCol = lastShown(di.Horz), lastRow = lastShown(di.Vert);
    const int fx = std::min(di.Horz.FixedBoundary, cr.Right), fy = std::min(di.Vert.FixedBoundary, cr.Bottom);
    const int gx = std::min(di.Horz.GridBoundary, cr.Right), gy = std::min(di.Vert.GridBoundary, cr.Bottom);
    std::vector<TPoint> pts;
    pts.reserve(static_cast<std::size_t>(2 * (std::max(lastCol, lastRow) + 3)));
    // Lines along the right edge of each column and the bottom edge of each row of an area.
    auto area = [&](AxisCells cols, AxisCells rows, TRect box, unsigned vOpt, unsigned hOpt, TColor on, TColor off,
                    int w) {
        if (box.IsEmpty()) return;
        if (lwx > 0) {
            pts.clear();
            int x = cols.start;
            // Each line stands after its cell's width, centred in a wide pen by lwx / 2. Example:
            // start 0, width 64 and lwx 3 put the line at 65, and the next cell starts at 67.
            // Negative widths are skipped without moving x.
            for (int col = cols.from; col <= cols.to && x < box.Right; ++col) {
                const int cw = ColWidths(col);
                if (cw < 0) continue;
                x += cw;
                const int mid = x + lwx / 2;
                pts.emplace_back(mid, box.Top);
                pts.emplace_back(mid, box.Bottom);
                x += lwx;
            }
            // When the option is off, the line is still drawn, in the off colour, so any line
            // already there is covered with the background.
            drawLines(c, pts, w, (go & vOpt) ? on : off);
        }
        if (lwy > 0) {
            pts.clear();
            int y = rows.start;
            for (int row = rows.from; row <= rows.to && y < box.Bottom; ++row) {
                const int rh = RowHeights(row);
                if (rh < 0) continue;
                y += rh;
                const int mid = y + lwy / 2;
                pts.emplace_back(box.Left, mid);
                pts.emplace_back(box.Right, mid);
                y += lwy;
            }
            drawLines(c, pts, w, (go & hOpt) ? on : off);
        }
    };
    const int lw = GridLineWidth();
    const unsigned fv = goFixedVertLine, fh = goFixedHorzLine;
    const int fixedCols = FixedCols(), fixedRows = FixedRows();
    // footerTop is where the footers begin; without footers it is the grid's bottom.
    const int footerTop = footerRowCount_ > 0 ? gy - di.Vert.FooterExtent : gy;
    // The three fixed areas are the corner, the header over the scrolling columns and the fixed
    // columns beside the rows, all with fixed options and colours.
    area({0, fixedCols - 1, 0}, {0, fixedRows - 1, 0}, TRect(0, 0, fx, fy), fv, fh, fixedLine, FixedColor(), lw);
    area({LeftCol(), lastCol, fx}, {0, fixedRows - 1, 0}, TRect(fx, 0, gx, fy), fv, fh, fixedLine, FixedColor(), lw);
    area({0, fixedCols - 1, 0}, {TopRow(), lastRow, fy}, TRect(0, fy, fx, gy), fv, fh, fixedLine, FixedColor(), lw);
    // Frozen columns are the last frozenCols_ of the fixed columns. Unless dghFrozen3D is on, they
    // are redrawn with data options and colours, and stop at the footers.
    if (frozenCols_ > 0 && !(optionsGx_ & dghFrozen3D)) {
        const int frozenLeft = di.Horz.FixedBoundary - di.Horz.FrozenExtent;
        area({fixedCols - std::min(frozenCols_, fixedCols), fixedCols - 1, frozenLeft}, {TopRow(), lastRow, fy},
             TRect(frozenLeft, fy, fx, footerTop), goVertLine, goHorzLine, dataLine, Color(), lw);
    }
    area({LeftCol(), lastCol, fx}, {TopRow(), lastRow, fy}, TRect(fx, fy, gx, gy), goVertLine, goHorzLine, dataLine,
         Color(), lw);
    // Footers get fixed-style lines when they are 3D or button-face coloured, plus a fixed line
    // along their top from the frozen columns' left edge.
    if (footerRowCount_ > 0 && ((optionsGx_ & dghFooter3D) || footerColor_ == clBtnFace)) {
        const int firstFooter = RowCount() - footerRowCount_;
        const int frozenLeft = di.Horz.FixedBoundary - di.Horz.FrozenExtent;
        area({LeftCol(), lastCol, fx}, {firstFooter, lastRow, footerTop}, TRect(fx, footerTop, gx, gy), fv, fh,
             fixedLine, FixedColor(), lw);
        if (lwy > 0 && (go & goHorzLine)) {
            // The line is centred on the line band just above footerTop. Example: lwy 1 puts it at
            // footerTop - 1.
            pts.assign({TPoint(frozenLeft, footerTop - lwy + lwy / 2), TPoint(gx, footerTop - lwy + lwy / 2)});
            drawLines(c, pts, lw, fixedLine);
        }
    }
    // Width and end cap go back to defaults, because drawLines changed them and no scope restores
    // them.
    c->Pen()->SetWidth(1);
    c->Pen()->SetEndCap(pecRound);
}

void TCustomDBGridGx::paintArea(int colFrom, int colTo, int rowFrom, int rowTo, TRect area, TColor color, bool fixed,
                                bool focusedGrid) {
    if (area.IsEmpty()) return;
    TCanvas* c = Canvas();
    // The clip grows by one so that a cell whose line pixel falls in the clip is painted again.
    TRect clip = c->ClipRect();
    InflateRect(clip, 1, 1);
    const bool editorShown = InplaceEditor() && InplaceEditor()->Visible();
    const TGridOptions go = TCustomGrid::Options();
    const bool baseDefault = TCustomGrid::DefaultDrawing() || Designing();
    TGridDrawInfoGx di;
    CalcFixedInfoGx(di);
    const int lwx = di.Horz.EffectiveLineWidth, lwy = di.Vert.EffectiveLineWidth;
    const TGridRect sel = TCustomGrid::Selection();
    int y = area.Top;
    for (int row = rowFrom; row <= rowTo && y < area.Bottom; ++row) {
        const int h = RowHeights(row);
        if (h < 0) continue;
        int x = area.Left;
        for (int col = colFrom; col <= colTo && x < area.Right; ++col) {
            const int w = ColWidths(col);
            if (w < 0) continue;
            // The whole cell, also where the area's edge cuts it: its text stands where it will stand when
            // a scroll brings the rest into view, so a picture moved by a scroll stays whole.
            const TRect r(x, y, x + w, y + h);
            x += w + lwx;
            TRect hit;
            // The test covers the cell plus its right and bottom line pixel. A cell outside the
            // clip is skipped, but x has already advanced.
            if (!IntersectRect(hit, TRect(r.Left, r.Top, r.Right + 1, r.Bottom + 1), clip)) continue;
            TGridDrawState state = 0;
            const bool current = col == Col() && row == Row();
            if (fixed) state |= gdFixed;
            if (current && focusedGrid) state |= gdFocused;
            if (GridRectContains(col, row, sel)) state |= gdSelected;
            // The current data cell is skipped while the in-place editor is shown, since the
            // editor covers it.
            if (!fixed && current && editorShown) continue;
            // In base default drawing the cell is first filled with the highlight when selected
            // and not focused, or when focus-selected or row-select is on; otherwise with the area
            // colour. DrawCell then paints over this fill.
            if (baseDefault) {
                c->Font()->Assign(Font());
                c->Brush()->SetStyle(bsSolid);
                if ((state & gdSelected) && (!(state & gdFocused) || (go & (goDrawFocusSelected | goRowSelect)))) {
                    c->Brush()->SetColor(clHighlight);
                    c->Font()->SetColor(clHighlightText);
                } else {
                    c->Brush()->SetColor(color);
                }
                c->FillRect(r);
            }
            DrawCell(col, row, r, state);
            // The base grid's raised edges belong to its own default drawing; the grid draws its own
            // (over the leaf of a multi-level title, never across a group caption).
            if (baseDefault && fixed && Ctl3D() && (go & (goFixedHorzLine | goFixedVertLine))) {
                TRect e = r;
                DrawEdge(c->Handle(), e, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
                e = r;
                DrawEdge(c->Handle(), e, BDR_RAISEDINNER, BF_TOPLEFT);
            }
            // The base focus frame is left out when editing and always-show-editor are both on.
            if (baseDefault && !Designing() && (state & gdFocused) && !(go & goRowSelect) &&
                (go & (goEditing | goAlwaysShowEditor)) != (goEditing | goAlwaysShowEditor))
                c->DrawFocusRect(r);
        }
        y += h + lwy;
    }
}

bool TCustomDBGridGx::CanDrawFocusRowRect() {
    // The row focus frame requires design time off, row select on, the grid's default drawing on
    // and the grid focused.
    return !Designing() && (options_ & dgRowSelect) && gridDefaultDrawing_ && Focused();
}

// Children form a circular sibling list, so the loop stops when it comes back to the first child.
// The recursion goes as deep as the tree.
void TCustomDBGridGx::ClearPainted(THeadTreeNode* node) {
    if (!node) return;
    node->Painted = false;
    THeadTreeNode* child = node->FirstChild;
    if (!child) return;
    THeadTreeNode* n = child;
    do {
        ClearPainted(n);
        n = n->NextSibling;
    } while (n && n != child);
}

void TCustomDBGridGx::Paint() {
    // Under a paint lock nothing is drawn at all.
    if (paintLock_ > 0) return;
    TCanvas* c = Canvas();
    const bool rtl = UseRightToLeftAlignment();
    // Mirroring is on for the lines and cells, and off again before the grid's row focus frame.
    if (rtl) ChangeGridOrientation(true);
    TGridDrawInfoGx di;
    CalcDrawInfoGx(di);
    const TRect cr = ClientRect();
    // Lines are drawn first, and the cells paint over them.
    paintGridLines(di);
    auto lastShown = [](const TGridAxisDrawInfo& a) {
        int last = a.LastFullVisibleCell;
        if (last + 1 < a.GridCellCount && a.FullVisBoundary < a.GridExtent) ++last;
        return std::min(last, a.GridCellCount - 1);
    };
    const int lastCol = lastShown(di.Horz), lastRow = lastShown(di.Vert);
    const int fx = std::min(di.Horz.FixedBoundary, cr.Right), fy = std::min(di.Vert.FixedBoundary, cr.Bottom);
    const int gx = std::min(di.Horz.GridBoundary, cr.Right), gy = std::min(di.Vert.GridBoundary, cr.Bottom);
    const bool focusedGrid = TCustomGrid::IsActiveControl();
    // The four areas are painted the same way as their lines: three fixed areas in the fixed
    // colour, then the body in the grid colour.
    paintArea(0, FixedCols() - 1, 0, FixedRows() - 1, TRect(0, 0, fx, fy), FixedColor(), true, focusedGrid);
    paintArea(LeftCol(), lastCol, 0, FixedRows() - 1, TRect(fx, 0, gx, fy), FixedColor(), true, focusedGrid);
    paintArea(0, FixedCols() - 1, TopRow(), lastRow, TRect(0, fy, fx, gy), FixedColor(), true, focusedGrid);
    paintArea(LeftCol(), lastCol, TopRow(), lastRow, TRect(fx, fy, gx, gy), Color(), false, focusedGrid);
    const TGridOptions go = TCustomGrid::Options();
    // This is the base grid's row-select focus frame, drawn when its own default drawing is on.
    if ((go & goRowSelect) && focusedGrid && TCustomGrid::DefaultDrawing() && !Designing()) {
        const TGridRect s = TCustomGrid::Selection();
        const TRect box = BoxRect(s.Left, s.Top, s.Right, s.Bottom);
        if (!box.IsEmpty()) c->DrawFocusRect(box);
    }
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    // The client area beyond the grid's right and bottom boundaries is filled with the grid
    // colour.
    if (gx < cr.Right) c->FillRect(TRect(gx, 0, cr.Right, cr.Bottom));
    if (gy < cr.Bottom) c->FillRect(TRect(0, gy, gx, cr.Bottom));
    if (rtl) ChangeGridOrientation(false);
    // The group captions' painted marks are cleared so the next paint starts afresh.
    if ((options_ & dgTitles) && useMultiTitle_) ClearPainted(headTree_.get());
    if (CanDrawFocusRowRect() && (!style_ || style_->DrawFocusFrame())) {
        const TGridRect s = TCustomGrid::Selection();
        // The frame starts frozenCols_ columns left of the selection, but not before column 0, so
        // it includes the frozen columns. Example: selection left 3 and 2 frozen columns give 1.
        TRect box = BoxRect(std::max(s.Left - frozenCols_, 0), s.Top, s.Right, s.Bottom);
        if (!box.IsEmpty()) {
            c->Font()->SetColor(clWindowText);
            c->Brush()->SetColor(clWindow);
            c->DrawFocusRect(box);
        }
    }
}

void TCustomDBGridGx::WMPaint(TMessage& m) {
    // Buffered painting switches on once NeedBufferedPaint asks for it, and this code never
    // switches it off. The debug-draw flag keeps painting direct.
    if (!bufferedPaint_ && NeedBufferedPaint() && !DBGridGxDebugDraw) bufferedPaint_ = true;
    if (!bufferedPaint_ || DBGridGxDebugDraw) {
        TCustomGrid::WMPaint(m);
        return;
    }
    // Into a picture of the client area first, then onto the screen in one copy.
    TCanvas* c = Canvas();
    const TRect cr = ClientRect();
    const TRect clip = c->ClipRect();
    // The bitmap is the size of the client area.
    TBitmap memory(cr.Width(), cr.Height());
    TCanvasDevice* screen = c->Device();
    // The screen device and its ownership are remembered. The canvas then draws on the bitmap's
    // device without owning it.
    const bool owned = c->OwnsDevice();
    c->ReleaseDevice();
    c->SetDevice(memory.Canvas()->Device(), false);
    try {
        c->Brush()->SetColor(Color());
        c->FillRect(cr);
        // The bitmap is filled first, then clipped to the screen's clip rectangle, so Paint draws
        // only the part that needs it.
        c->IntersectClipRect(clip);
        Paint();
    } catch (...) {
        // If Paint throws, the screen device and its ownership are restored before rethrowing.
        c->ReleaseDevice();
        c->SetDevice(screen, owned);
        throw;
    }
    c->ReleaseDevice();
    c->SetDevice(screen, owned);
    // The whole client area is copied to the screen in one step.
    c->CopyRect(cr, memory.Canvas(), cr);
    (void)m;
}

void TCustomDBGridGx::DrawBorder() {
    // Only a flat grid with a single 3D border gets this sunken outer edge.
    if (!(flat_ && BorderStyle() == bsSingle && Ctl3D())) return;
    // The window DC covers the border outside the client area, and it is released once the edge is
    // drawn.
    HDC dc = GetWindowDC(Handle());
    if (!dc) return;
    TRect r(0, 0, Width(), Height());
    DrawEdge(dc, r, BDR_SUNKENOUTER, BF_RECT);
    ReleaseDC(Handle(), dc);
}
