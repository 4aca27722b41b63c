#pragma once
// Small pieces the grid's and the lookup controls' source files share; not part of their interface.
#include "gridlib/grid/DBGridGx.h"

#include <vector>

namespace gridshared {

inline bool isCheckType(TColumnGxType t) { return t == ctKeyImageList || t == ctCheckboxes; }

// A rectangle begun in a record being typed had no bookmark to anchor at, and an anchor without one
// lies before every record. Once that record has taken its place (it is then the current one) the
// rectangle is anchored at it again, its columns kept.
inline void anchorRectAtSettledRecord(TDBGridGxSelection* selection, TDataSet* ds) {
    TDBGridGxSelectionRect* rect = selection->Rect();
    const TBookmarkStr here = ds->Bookmark();
    if (rect->AnchorCell().Col < 0 || !rect->AnchorCell().Row.IsEmpty() || here.IsEmpty()) return;
    const int anchorCol = rect->AnchorCell().Col;
    const int shiftCol = rect->ShiftCell().Col >= 0 ? rect->ShiftCell().Col : anchorCol;
    rect->Select(anchorCol, here, false);
    selection->SetSelectionType(gstRectangle);
    rect->Select(shiftCol, here, true);
}

// Undoes itself on every way out: a raise inside a guarded step still releases what it took.
struct UpdateBracket {
    TCustomDBGridGx* grid;
    explicit UpdateBracket(TCustomDBGridGx* g) : grid(g) { grid->BeginUpdate(); }
    ~UpdateBracket() { grid->EndUpdate(); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;
};

// Narrows a device context's clipping to a rectangle for the scope's length, then gives the clipping
// it had back (a throw included).
class ClipScope {
public:
    ClipScope(HDC dc, const TRect& r) : dc_(dc), saved_(CreateRectRgn(0, 0, 0, 0)) {
        had_ = GetClipRgn(dc_, saved_) == 1;
        IntersectClipRect(dc_, r.Left, r.Top, r.Right, r.Bottom);
    }
    ~ClipScope() { SelectClipRgn(dc_, had_ ? saved_ : HRGN()); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    HDC dc_;
    HRGN saved_;
    bool had_ = false;
};

// Reads one data row's record for as long as the scope lasts.
class InstantRead {
public:
    InstantRead(TCustomDBGridGx* grid, int dataRow) : grid_(grid) { grid_->InstantReadRecordEnter(dataRow); }
    ~InstantRead() { grid_->InstantReadRecordLeave(); }
    InstantRead(const InstantRead&) = delete;
    InstantRead& operator=(const InstantRead&) = delete;

private:
    TCustomDBGridGx* grid_;
};

// Sets a flag for as long as the scope lasts and gives it back its value after.
struct FlagGuard {
    bool& flag;
    bool saved;
    explicit FlagGuard(bool& f) : flag(f), saved(f) { flag = true; }
    ~FlagGuard() { flag = saved; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
};

// Field names as a key-fields property holds them: separated by ';'.
inline AnsiString joinFieldNames(const std::vector<TField*>& fields) {
    AnsiString s;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) s += ";";
        s += fields[i]->FieldName();
    }
    return s;
}

}  // namespace gridshared
