// A diagram larger than its window scrolls: the whole plant stays reachable at every window size.
#pragma once

#include "gui/ExtCtrls.h"
#include "gui/Forms.h"

// The scroll box that carries a diagram's picture under its title. The picture is a panel as large
// as the window where the window is larger than its least size, and that large where the window is
// smaller, so the frames aligned inside it keep their layout and the scroll bars reach what the
// window cannot show. The least size is leastWidth x leastHeight or what the picture's parts reach,
// whichever is larger.
class TPictureScrollBox : public TScrollBox {
    PLANTMON_CLASS(TPictureScrollBox, TScrollBox)
public:
    // Moves every control of form but title onto the picture panel, in their places.
    TPictureScrollBox(TForm* form, TControl* title, int leastWidth, int leastHeight);

    TPanel* Picture() const { return picture_; }

protected:
    void BoundsChanged() override;

private:
    void sizePicture();

    TPanel* picture_ = nullptr;
    int leastWidth_;
    int leastHeight_;
};
