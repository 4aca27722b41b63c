// Value scales of the trend charts kept per screen, the scale dialog, and legends drawn into
// exported chart pictures.
#pragma once

#include "rtl/Classes.h"
#include "rtl/IniFiles.h"

class TLevelGraph;

// Each chart (exactly a TLevelGraph) of form in a section named after it: YMin, YMax, YLabelStep,
// AutoYScale, AutoYMin, AutoYMax, ShowRightScale, and RightYMin, RightYMax, RightScaleStep only
// while the right scale is shown. Null arguments do nothing.
void SaveGraphScales(TCustomIniFile* ini, TComponent* form);
// Reads the same keys, each with the chart's value as default, through the chart's setters (YMin
// before YMax, so the limits stay 0.001 apart); the right-scale keys only when the scale is on. A
// label step the chart cannot draw with (not above 1e-100) or a right-hand step of nought is read
// as missing.
void LoadGraphScales(TCustomIniFile* ini, TComponent* form);
// The limits a graph screen keeps of its charts (charts[0..count-1], up to the first null), one
// section "<chart>Limits" per chart: YMin, YMax, YLabelStep, and RightYMin, RightYMax, RightScaleStep
// while the chart shows a right scale. Reading takes each key with the chart's value as default,
// through the chart's setters in that order, the steps as LoadGraphScales reads them. A null file
// does nothing.
void SaveLimitSections(TCustomIniFile* ini, TLevelGraph* const* charts, int count);
void LoadLimitSections(TCustomIniFile* ini, TLevelGraph* const* charts, int count);
// Lets the operator change the chart's scales in the scale dialog. Values are set in the order
// YMin, YMax (YMax first when only the maximum is automatic, so the minimum typed stands),
// YLabelStep, RightYMin, RightScaleStep, then the automatic flags, and only when every text
// converts and the numbers make a scale: one that is no number, limits of the operator's own
// (neither automatic) not below one another or further apart than any number, a manual label step
// the chart cannot draw with (not above 1e-100, as a file's is read as missing), or a right-hand
// step of nought while that scale shows, says "Правильно вводите числа." and changes nothing.
// RightYMax is never changed. True when the chart took the dialog's values; nothing happens for
// null or for a component that is not exactly a TLevelGraph.
bool EditGraphScales(TComponent* chart);
// Draws the legend that form places on chart (its labels and arrows whose name contains
// "Legend") into the chart's Bitmap, scaled to the picture's size; wrapColumn > 0 word-wraps the
// label texts at that column. Hidden legend widgets are not drawn; an arrow's line is no wider than
// its box is high in the picture, as the screen shows it.
void DrawLegendToBitmap(TLevelGraph* chart, TComponent* form, int wrapColumn);
