// What the tables' grid prints share: the rich-text block a grid print shows above its grid
// (centred Times New Roman lines, each at its own size; blank lines included, they set the
// spacing), and the print's place between the screen's loads.
#pragma once

#include "gridlib/print/PrnDbggx.h"
#include "rtl/LoadRequest.h"

#include <functional>
#include <initializer_list>

struct TPrintHeadingLine {
    const char* Text;
    int Size;  // points
};

void SetPrintHeading(TRichEditStrings* block, std::initializer_list<TPrintHeadingLine> lines);

// The preview's setup button records print's pages anew from its grid's dataset once the setup is
// accepted: that recording, like the screen's own print, waits for the screen's load on its way, and
// the screen's loads wait while it records. name sets the heading's markers first, to the period the
// rows are of by then (the preview stays open while the screen goes on loading), and gives an empty
// text; or, when the screen holds no rows to print by then (a journal's load of another period failed),
// the reason, which a box tells the operator: nothing is recorded and the preview keeps its pages.
void RecordAgainBetweenLoads(TPrintDBGridGx* print, TLoadRequest& loads, std::function<AnsiString()> name);
