// The properties of the controls' bases as forms see them, and the speed button's. A control
// publishes its place, size, cursor and hint; everything else a base has (alignment, font, colours,
// tab stop, the edit's limits...) is only declared there, and each class that shows a property on
// its forms publishes it again by name (InheritedProperty), so a class never has more than it
// publishes.
#include "gui/ActnList.h"
#include "gui/Buttons.h"
#include "gui/Controls.h"
#include "gui/Menus.h"
#include "gui/QtControlsInternal.h"
#include "gui/StdCtrls.h"
#include "rtl/TypInfo.h"

namespace {

// Each call builds a fresh enum type info named Boolean whose names are False and True in that
// order, so the defaults below written as 0 and 1 line up with False and True.
PTypeInfo boolean() { return EnumTypeInfo("Boolean", {"False", "True"}); }
PTypeInfo integer() { return TypeInfoOf(tkInteger, "Integer"); }
// TCursor is registered as a plain integer type under its own name, so Cursor and DragCursor read
// and write whole numbers, and their defaults crDefault and crDrag are integers.
PTypeInfo cursor() { return TypeInfoOf(tkInteger, "TCursor"); }

// Takes the property by value and returns the copy with its Stored test replaced, so it can wrap a
// MakeProperty call inline inside a list.
template <class C, class F>
TPropInfo storedWhen(TPropInfo p, F test) {
    // The test is copied into the closure, and the object is cast to C without a check, so the
    // wrapped property must only be registered on C or a class derived from it.
    p.Stored = [test](TObject* o) { return test(static_cast<C*>(o)); };
    return p;
}

// Runs four RegisterDeclaredProperties or RegisterPublishedProperties calls for TControl, then
// TWinControl, then TCustomEdit, then the speed button and TSizeConstraints; the speed button's
// list takes its inherited entries by name from the TControl declarations made above it.
void registerControl() {
    using C = TControl;
    // Of TControl's properties only these six are published to every control, and only Cursor
    // gives a default (crDefault); the rest are declared and reach a form only where a class names
    // them again.
    RegisterPublishedProperties(
        C::StaticClass(),
        {MakeProperty<C>("Left", integer(), &C::Left, &C::SetLeft), MakeProperty<C>("Top", integer(), &C::Top, &C::SetTop),
         MakeProperty<C>("Width", integer(), &C::Width, &C::SetWidth),
         MakeProperty<C>("Height", integer(), &C::Height, &C::SetHeight),
         MakeProperty<C>("Cursor", cursor(), &C::Cursor, &C::SetCursor, crDefault),
         MakeProperty<C>("Hint", TypeInfoOf(tkLString, "String"), &C::Hint, &C::SetHint)});
    // A value the parent gives (font, colour, hint flag, reading order) is kept only when the
    // control has its own.
    RegisterDeclaredProperties(
        C::StaticClass(),
        {MakeProperty<C>("Action", ClassTypeInfo(TBasicAction::StaticClass()), &C::Action, &C::SetAction),
         MakeProperty<C>("Align",
                         EnumTypeInfo("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}),
                         &C::Align, &C::SetAlign, alNone),
         MakeProperty<C>("Anchors", SetTypeInfo("TAnchors", {"akLeft", "akTop", "akRight", "akBottom"}), &C::Anchors,
                         &C::SetAnchors, akLeft | akTop),
         storedWhen<C>(MakeProperty<C>("BiDiMode",
                                       EnumTypeInfo("TBiDiMode", {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                                                  "bdRightToLeftReadingOnly"}),
                                       &C::BiDiMode, &C::SetBiDiMode),
                       [](C* c) { return !c->ParentBiDiMode(); }),
         MakeProperty<C>("Caption", TypeInfoOf(tkLString, "TCaption"), &C::Caption, &C::SetCaption),
         storedWhen<C>(MakeProperty<C>("ClientHeight", integer(), &C::ClientHeight, &C::SetClientHeight),
                       [](C*) { return false; }),
         storedWhen<C>(MakeProperty<C>("ClientWidth", integer(), &C::ClientWidth, &C::SetClientWidth),
                       [](C*) { return false; }),
         storedWhen<C>(MakeProperty<C>("Color", TypeInfoOf(tkInteger, "TColor"), &C::Color, &C::SetColor, clWindow),
                       [](C* c) { return !c->ParentColor(); }),
         MakeProperty<C>("Constraints", ClassTypeInfo(TSizeConstraints::StaticClass()), &C::Constraints),
         MakeProperty<C>("DragCursor", cursor(), &C::DragCursor, &C::SetDragCursor, crDrag),
         MakeProperty<C>("DragKind", EnumTypeInfo("TDragKind", {"dkDrag", "dkDock"}), &C::DragKind, &C::SetDragKind, dkDrag),
         MakeProperty<C>("DragMode", EnumTypeInfo("TDragMode", {"dmManual", "dmAutomatic"}), &C::DragMode, &C::SetDragMode,
                         dmManual),
         MakeProperty<C>("Enabled", boolean(), &C::Enabled, &C::SetEnabled, 1),
         storedWhen<C>(MakeProperty<C>("Font", ClassTypeInfo(TFont::StaticClass()), &C::Font, &C::SetFont),
                       [](C* c) { return !c->ParentFont(); }),
         MakeProperty<C>("ParentBiDiMode", boolean(), &C::ParentBiDiMode, &C::SetParentBiDiMode, 1),
         MakeProperty<C>("ParentColor", boolean(), &C::ParentColor, &C::SetParentColor, 0),
         MakeProperty<C>("ParentFont", boolean(), &C::ParentFont, &C::SetParentFont, 1),
         MakeProperty<C>("ParentShowHint", boolean(), &C::ParentShowHint, &C::SetParentShowHint, 1),
         MakeProperty<C>("PopupMenu", ClassTypeInfo(TPopupMenu::StaticClass()), &C::PopupMenu, &C::SetPopupMenu),
         storedWhen<C>(MakeProperty<C>("ShowHint", boolean(), &C::ShowHint, &C::SetShowHint),
                       [](C* c) { return !c->ParentShowHint(); }),
         MakeProperty<C>("Visible", boolean(), &C::Visible, &C::SetVisible, 1)});

    using W = TWinControl;
    // Ctl3D follows the same rule as Font and Color: it is stored only while ParentCtl3D is off,
    // and ParentCtl3D itself defaults to on; TabOrder defaults to -1 and TabStop to off.
    RegisterDeclaredProperties(
        W::StaticClass(),
        {storedWhen<W>(MakeProperty<W>("Ctl3D", boolean(), &W::Ctl3D, &W::SetCtl3D), [](W* w) { return !w->ParentCtl3D(); }),
         MakeProperty<W>("ImeMode",
                         EnumTypeInfo("TImeMode", {"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha",
                                                   "imHira", "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel"}),
                         &W::ImeMode, &W::SetImeMode, imDontCare),
         MakeProperty<W>("ImeName", TypeInfoOf(tkLString, "TImeName"), &W::ImeName, &W::SetImeName),
         MakeProperty<W>("ParentCtl3D", boolean(), &W::ParentCtl3D, &W::SetParentCtl3D, 1),
         MakeProperty<W>("TabOrder", TypeInfoOf(tkInteger, "TTabOrder"), &W::TabOrder, &W::SetTabOrder, -1),
         MakeProperty<W>("TabStop", boolean(), &W::TabStop, &W::SetTabStop, 0)});

    using E = TCustomEdit;
    // These limits and styles are only declared on the edit base, so a derived edit shows none of
    // them until it publishes them by name; MaxLength and PasswordChar both default to 0.
    RegisterDeclaredProperties(
        E::StaticClass(),
        {MakeProperty<E>("AutoSelect", boolean(), &E::AutoSelect, &E::SetAutoSelect, 1),
         MakeProperty<E>("BorderStyle",
                         EnumTypeInfo("TBorderStyle",
                                      {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}),
                         &E::BorderStyle, &E::SetBorderStyle, bsSingle),
         MakeProperty<E>("CharCase", EnumTypeInfo("TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}), &E::CharCase,
                         &E::SetCharCase, ecNormal),
         MakeProperty<E>("HideSelection", boolean(), &E::HideSelection, &E::SetHideSelection, 1),
         MakeProperty<E>("MaxLength", integer(), &E::MaxLength, &E::SetMaxLength, 0),
         MakeProperty<E>("PasswordChar", TypeInfoOf(tkChar, "Char"), &E::PasswordChar, &E::SetPasswordChar, 0),
         MakeProperty<E>("ReadOnly", boolean(), &E::ReadOnly, &E::SetReadOnly, 0)});

    // A speed button: the group before Down, so that a button read back down in a group puts the
    // others of the group up.
    using B = TSpeedButton;
    // The vector's order is the order in which the properties are published, so each inherited
    // group is spliced in at its place rather than appended at the end.
    std::vector<TPropInfo> button = InheritedProperties({"Action", "Align"});
    // AllowAllUp defaults to off and is placed before GroupIndex and Down, so it is already set
    // when the group and the down state are read back.
    button.push_back(MakeProperty<B>("AllowAllUp", boolean(), &B::AllowAllUp, &B::SetAllowAllUp, 0));
    // Base entries the button does not name, such as Color, DragCursor or DragMode, are left out,
    // so the speed button never publishes them.
    for (TPropInfo& p : InheritedProperties({"Anchors", "BiDiMode", "Constraints"})) button.push_back(std::move(p));
    button.push_back(MakeProperty<B>("GroupIndex", integer(), &B::GroupIndex, &B::SetGroupIndex, 0));
    // Down comes after GroupIndex; read in the other order, a button would be put down before it
    // belongs to its group, and the others of that group would be left as they were.
    button.push_back(MakeProperty<B>("Down", boolean(), &B::Down, &B::SetDown, 0));
    for (TPropInfo& p : InheritedProperties({"Caption", "Enabled"})) button.push_back(std::move(p));
    button.push_back(MakeProperty<B>("Flat", boolean(), &B::Flat, &B::SetFlat, 0));
    // Font keeps the Stored test from TControl, so a speed button whose ParentFont is on writes no
    // font of its own.
    button.push_back(InheritedProperty("Font"));
    button.push_back(MakeProperty<B>("Glyph", ClassTypeInfo(TBitmap::StaticClass()), &B::Glyph, &B::SetGlyph));
    button.push_back(MakeProperty<B>(
        "Layout", EnumTypeInfo("TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}),
        &B::Layout, &B::SetLayout, blGlyphLeft));
    // Margin is the only integer entry here whose default is -1; Spacing defaults to 4 and
    // NumGlyphs to 1.
    button.push_back(MakeProperty<B>("Margin", integer(), &B::Margin, &B::SetMargin, -1));
    button.push_back(MakeProperty<B>("NumGlyphs", TypeInfoOf(tkInteger, "TNumGlyphs"), &B::NumGlyphs, &B::SetNumGlyphs, 1));
    // ParentShowHint is listed before ParentBiDiMode, which breaks the alphabetical run of the
    // other names, and the published order keeps that placement.
    for (TPropInfo& p : InheritedProperties({"ParentFont", "ParentShowHint", "ParentBiDiMode", "PopupMenu", "ShowHint"}))
        button.push_back(std::move(p));
    button.push_back(MakeProperty<B>("Spacing", integer(), &B::Spacing, &B::SetSpacing, 4));
    button.push_back(MakeProperty<B>("Transparent", boolean(), &B::Transparent, &B::SetTransparent, 1));
    button.push_back(InheritedProperty("Visible"));
    // The list is moved into the registration, so button must not be used after this call.
    RegisterPublishedProperties(B::StaticClass(), std::move(button));

    using S = TSizeConstraints;
    // Each of the four limits defaults to 0, so a size constraints object whose limits are all
    // zero stores none of them.
    RegisterPublishedProperties(S::StaticClass(), {MakeProperty<S>("MaxHeight", integer(), &S::MaxHeight, &S::SetMaxHeight, 0),
                                                   MakeProperty<S>("MaxWidth", integer(), &S::MaxWidth, &S::SetMaxWidth, 0),
                                                   MakeProperty<S>("MinHeight", integer(), &S::MinHeight, &S::SetMinHeight, 0),
                                                   MakeProperty<S>("MinWidth", integer(), &S::MinWidth, &S::SetMinWidth, 0)});
}

}  // namespace

// Safe to call any number of times: the function-local static runs registerControl once, and under
// C++11 rules it does so even when several threads call at the same moment.
void plantmon::gui::RegisterControlProperties() {
    // If registerControl throws, the static is not marked as initialized, so the next call runs
    // the whole registration again.
    static const bool controlPropertiesRegistered = [] {
        registerControl();
        return true;
    }();
    (void)controlPropertiesRegistered;
}
