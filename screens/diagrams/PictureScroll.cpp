#include "screens/diagrams/PictureScroll.h"

#include "gui/WinApi.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {
// How far the picture's parts reach right and down from origin: the controls placed by position
// count with their bounds, the frames aligned to fill a side only through what they hold, and no
// further than the frame itself (a pipe drawn in from beyond the frame's edge is cut there at every
// size and asks for no scrolling).
void Reach(TWinControl* parent, int x, int y, int limitX, int limitY, int& right, int& bottom) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        const int left = x + c->Left(), top = y + c->Top();
        if (c->Align() == alNone) {
            right = std::max(right, std::min(limitX, left + c->Width()));
            bottom = std::max(bottom, std::min(limitY, top + c->Height()));
        } else if (auto* frame = dynamic_cast<TWinControl*>(c)) {
            Reach(frame, left, top, std::min(limitX, left + c->Width()), std::min(limitY, top + c->Height()), right,
                  bottom);
        }
    }
}
}  // namespace

TPictureScrollBox::TPictureScrollBox(TForm* form, TControl* title, int leastWidth, int leastHeight)
    : TScrollBox(form), leastWidth_(leastWidth), leastHeight_(leastHeight) {
    std::vector<TControl*> moved;
    for (int i = 0; i < form->ControlCount(); ++i)
        if (form->Controls(i) != title) moved.push_back(form->Controls(i));
    SetName("ScrollBoxPicture");
    SetBorderStyle(bsNone);
    SetColor(form->Color());
    const int top = title ? title->Top() + title->Height() : 0;
    SetBounds(0, top, form->ClientWidth(), std::max(0, form->ClientHeight() - top));
    SetParent(form);
    SetAlign(alClient);

    picture_ = new TPanel(form);
    picture_->SetName("PanelPicture");
    picture_->SetBevelOuter(bvNone);
    picture_->SetCaption("");
    picture_->SetColor(form->Color());
    picture_->SetParent(this);
    // The parts are measured where they were laid out: in all the room under the title, no scroll bar
    // taken off it, so a part at the right edge is not counted short by a bar's width.
    picture_->SetBounds(0, 0, std::max(ClientRect().Width(), leastWidth_),
                        std::max(ClientRect().Height(), leastHeight_));
    // The controls keep their places: the picture starts where they started, under the title.
    for (TControl* c : moved) {
        c->SetTop(c->Top() - top);
        c->SetParent(picture_);
    }
    // Never smaller than what the parts reach, so a window that shows them all has no scroll bars.
    Reach(picture_, 0, 0, INT_MAX, INT_MAX, leastWidth_, leastHeight_);
    sizePicture();
}

void TPictureScrollBox::BoundsChanged() {
    TScrollBox::BoundsChanged();
    sizePicture();
}

void TPictureScrollBox::sizePicture() {
    if (!picture_) return;
    // A scroll bar one way takes its width from the room the other way, so a picture that only
    // needs to scroll sideways does not also scroll up and down.
    int roomWidth = ClientRect().Width(), roomHeight = ClientRect().Height();
    const bool sideways = leastWidth_ > roomWidth;
    if (leastHeight_ > roomHeight - (sideways ? GetSystemMetrics(SM_CYHSCROLL) : 0))
        roomWidth -= GetSystemMetrics(SM_CXVSCROLL);
    if (leastWidth_ > roomWidth) roomHeight -= GetSystemMetrics(SM_CYHSCROLL);
    picture_->SetBounds(0, 0, std::max(roomWidth, leastWidth_), std::max(roomHeight, leastHeight_));
    // The range follows the picture's new size, also where the window grew no larger than before.
    UpdateScrollRange();
}
