// Components freed while the editors and the grid that use them stay: a popup menu dropping down
// from an editor's buttons and a grid column's button, whoever owned it (their keys then open no
// menu; the address sanitizer stops any use of the freed one), and the menus, image lists and list
// sources of the grid and its columns.
#include "GridTestSupport.h"

#include "gridlib/editors/DBCtrlsGx.h"
#include "gui/ImgList.h"
#include "gui/Menus.h"

#include <functional>
#include <memory>

namespace {

// The menu is shared by the editor's built-in button, an added editor button and a column button.
// Deleting it must clear all three references, and no key press may open it afterwards.
TEST(FreedDropdownMenu, TheEditorsButtonsAndTheGridColumnsButtonLetItGo) {
    guitest::EnsureApp();
    enum Owner { OfTheForm, OfAnotherOwner, OfNone };
    // Each owner case gets a fresh data set, form and menu. A reference left over from one case
    // cannot carry into the next.
    for (Owner owner : {OfTheForm, OfAnotherOwner, OfNone}) {
        SCOPED_TRACE(owner == OfTheForm ? "the form's" : owner == OfAnotherOwner ? "another owner's" : "no owner's");
        TClientDataSet cds(nullptr);
        TDataSource source(nullptr);
        cds.FieldDefs()->Add("Name", ftString, 20);
        cds.CreateDataSet();
        cds.AppendRecord({Variant("Apple")});
        source.SetDataSet(&cds);
        // `other` owns the menu only in the second case. It is declared before the form, so it
        // outlives it.
        std::unique_ptr<TComponent> other = std::make_unique<TComponent>(nullptr);
        std::unique_ptr<TForm> form(new TForm(nullptr));
        form->SetClientSize(400, 240);
        auto* edit = new TDBEditGx(form.get());
        edit->SetParent(form.get());
        edit->SetBounds(10, 10, 200, 21);
        auto* grid = new gridtest::TestGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(10, 40, 380, 190);
        grid->SetDataSource(&source);
        // With no owner, only the explicit delete below frees the menu. In the other two cases
        // that delete frees the menu while its owner still lives.
        auto* menu = new TPopupMenu(owner == OfTheForm ? form.get() : owner == OfAnotherOwner ? other.get() : nullptr);
        auto* menuItem = new TMenuItem(menu);
        menuItem->SetCaption("Пункт");
        menu->Items()->Add(menuItem);

        // Ctrl+M is the key for both the added editor button and the column button. They are
        // pressed in different controls, so one key serves both.
        const TShortCut itemKey = ShortCut('M', ssCtrl);
        edit->EditButton()->SetVisible(true);
        edit->EditButton()->SetDropdownMenu(menu);
        // The built-in button keeps the drop-down key, which pressEach sends as Alt+Down.
        edit->EditButton()->SetShortCut(DropDownShortCutGx);
        TEditButtonGx* item = edit->EditButtons()->Add();
        item->SetVisible(true);
        item->SetDropdownMenu(menu);
        item->SetShortCut(itemKey);
        TColumnGx* column = grid->GetFieldColumns("Name");
        ASSERT_NE(column, nullptr);
        TEditButtonGx* columnButton = column->EditButtons()->Add();
        columnButton->SetVisible(true);
        columnButton->SetDropdownMenu(menu);
        columnButton->SetShortCut(itemKey);
        // The form is shown before any focus or key is sent.
        guitest::ShowForm(form.get());

        // PopupsShown counts menus opened while the driver lives. Each key that reaches a live
        // menu adds one.
        guitest::DialogDriver dialogs;
        // Alt+Down on the editor, the item's key on it and the column button's key in the cell editor.
        auto pressEach = [&] {
            edit->SetFocus();
            guitest::Pump();
            guitest::Key(VK_DOWN, ssAlt, edit);
            guitest::Pump();
            guitest::Key('M', ssCtrl, edit);
            guitest::Pump();
            grid->SetFocus();
            guitest::Pump();
            // The grid's cell editor over the column receives the column button's key.
            TDBGridInplaceEdit* cell = gridtest::EditorOver(grid, column);
            // A fatal assertion here returns only from the lambda. The test then goes on with
            // fewer popups, and the count check catches it.
            ASSERT_NE(cell, nullptr);
            guitest::Key('M', ssCtrl, cell);
            guitest::Pump();
        };
        pressEach();
        ASSERT_EQ(dialogs.PopupsShown(), 3) << "each key opens the menu while it lives";

        // The menu is deleted while the editor, its buttons and the grid are still alive.
        delete menu;
        ASSERT_EQ(edit->EditButton()->DropdownMenu(), nullptr);
        ASSERT_EQ(item->DropdownMenu(), nullptr);
        ASSERT_EQ(columnButton->DropdownMenu(), nullptr);
        pressEach();
        // The count is still 3 after the second round of presses, so none of the keys opened a
        // menu.
        EXPECT_EQ(dialogs.PopupsShown(), 3);
        // The form goes before `other`, `source` and `cds` at the end of the iteration.
        form.reset();
        guitest::FlushDeletes();
    }
}

// Each case hands a form-owned component to the grid or a column. It then deletes the component
// while both remain, and expects the reference to be gone.
TEST(FreedReferences, TheGridAndItsColumnsLetTheirComponentsGo) {
    guitest::EnsureApp();
    struct Case {
        const char* name;
        // `use` stores the component in the grid or column. `held` reports whether that reference
        // is still set.
        std::function<TComponent*(TForm*)> make;  // made with the form as owner
        std::function<void(gridtest::TestGrid*, TColumnGx*, TComponent*)> use;
        std::function<bool(gridtest::TestGrid*, TColumnGx*)> held;
    } cases[] = {
        {"a column's popup menu", [](TForm* f) -> TComponent* { return new TPopupMenu(f); },
         [](gridtest::TestGrid*, TColumnGx* c, TComponent* m) { c->SetPopupMenu(static_cast<TPopupMenu*>(m)); },
         [](gridtest::TestGrid*, TColumnGx* c) { return c->PopupMenu() != nullptr; }},
        {"a column's image list", [](TForm* f) -> TComponent* { return new TImageList(f); },
         [](gridtest::TestGrid*, TColumnGx* c, TComponent* l) { c->SetImageList(static_cast<TImageList*>(l)); },
         [](gridtest::TestGrid*, TColumnGx* c) { return c->ImageList() != nullptr; }},
        {"the titles' image list", [](TForm* f) -> TComponent* { return new TImageList(f); },
         [](gridtest::TestGrid* g, TColumnGx*, TComponent* l) { g->SetTitleImages(static_cast<TImageList*>(l)); },
         [](gridtest::TestGrid* g, TColumnGx*) { return g->TitleImages() != nullptr; }},
        {"a column's list source", [](TForm* f) -> TComponent* { return new TDataSource(f); },
         [](gridtest::TestGrid*, TColumnGx* c, TComponent* s) { c->DropDownBox()->SetListSource(static_cast<TDataSource*>(s)); },
         [](gridtest::TestGrid*, TColumnGx* c) { return c->DropDownBox()->ListSource() != nullptr; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TClientDataSet cds(nullptr);
        TDataSource source(nullptr);
        cds.FieldDefs()->Add("Name", ftString, 20);
        cds.CreateDataSet();
        source.SetDataSet(&cds);
        std::unique_ptr<TForm> form(new TForm(nullptr));
        auto* grid = new gridtest::TestGrid(form.get());
        grid->SetParent(form.get());
        grid->SetDataSource(&source);
        TColumnGx* column = grid->GetFieldColumns("Name");
        ASSERT_NE(column, nullptr);
        TComponent* used = k.make(form.get());
        k.use(grid, column, used);
        // The reference must be set first; otherwise the later false would prove nothing.
        ASSERT_TRUE(k.held(grid, column));
        delete used;
        EXPECT_FALSE(k.held(grid, column));
        // The form is freed with the grid last, after the component has already been deleted.
        form.reset();
    }
}

}  // namespace
