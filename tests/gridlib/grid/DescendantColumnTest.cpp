// A column class of its own makes its title, edit buttons, footers and filter through its own
// factories: the column holds those objects, a change of its edit buttons still reaches the grid,
// and a stored grid or a copied column set reads into them.
#include "GridTestSupport.h"

#include "gridlib/grid/DBLookupGridsGx.h"
#include "rtl/Streams.h"

#include <functional>

namespace {

// Each part of the descendant's own class starts with a value of its own.
class OwnTitle : public TColumnTitleGx {
public:
    // The hint set here is the value ExpectOwnParts looks for on a fresh column; after a stream is
    // read, the stored hint must replace it.
    explicit OwnTitle(TColumnGx* column) : TColumnTitleGx(column) { SetHint("own title"); }
};

// Made through the item class that CreateEditButtons gives its collection, so a button added to
// that collection, such as the one FirstButton adds on an empty column, is of this class.
class OwnEditButton : public TVisibleEditButtonGx {
public:
    explicit OwnEditButton(TCollection* buttons) : TVisibleEditButtonGx(buttons) { SetHint("own button"); }
};

class OwnFooter : public TColumnFooterGx {
public:
    // Used for items of the footers collection, which CreateFooters makes with this class as its
    // item class.
    explicit OwnFooter(TCollection* footers) : TColumnFooterGx(footers) { SetValue("own footer"); }
    // Used for the single footer from CreateFooter; both constructors set the same value, so the
    // "footer" and "footer item" parts share one starting text.
    explicit OwnFooter(TColumnGx* column) : TColumnFooterGx(column) { SetValue("own footer"); }
};

class OwnFilter : public TSTColumnFilterGx {
public:
    explicit OwnFilter(TColumnGx* column) : TSTColumnFilterGx(column) { SetKeyField("own filter"); }
};

// Templated on the base column, so the same overrides serve the plain grid's column and the lookup
// grid's column; Base::Base keeps the base constructors the collection calls.
template <class Base>
class OwnColumn : public Base {
public:
    using Base::Base;

protected:
    TColumnTitleGx* CreateTitle() override { return new OwnTitle(this); }
    TEditButtonsGx* CreateEditButtons() override {
        return new TEditButtonsGx(this, CollectionItemClassOf<OwnEditButton>());
    }
    TColumnFooterGx* CreateFooter() override { return new OwnFooter(this); }
    TColumnFootersGx* CreateFooters() override {
        return new TColumnFootersGx(this, CollectionItemClassOf<OwnFooter>());
    }
    TSTColumnFilterGx* CreateSTFilter() override { return new OwnFilter(this); }
};

// Counts the changes its columns report.
class CountingColumns : public TDBGridColumnsGx {
public:
    using TDBGridColumnsGx::TDBGridColumnsGx;
    // Counts only calls with an item, that is, changes of one column; calls with a null item are
    // not counted.
    int changes = 0;

protected:
    void Update(TCollectionItem* item) override {
        if (item) ++changes;
        // The base still runs, so the grid handles the change as it would without the counting.
        TDBGridColumnsGx::Update(item);
    }
};

class OwnColumnGrid : public gridtest::TestGrid {
public:
    // Calls RecreateColumnsGx after the base constructor has finished, when a virtual call reaches
    // this class's CreateColumns; a call made during the base constructor would reach the base's
    // version.
    explicit OwnColumnGrid(TComponent* owner) : TestGrid(owner) { RecreateColumnsGx(); }

protected:
    TDBGridColumnsGx* CreateColumns() override {
        // The static_cast to CountingColumns in the first test relies on this factory.
        return new CountingColumns(this, ColumnClassOf<OwnColumn<TDBGridColumnGx>>());
    }
};

class OwnColumnLookupGrid : public TDBLookupGridGx {
public:
    explicit OwnColumnLookupGrid(TComponent* owner) : TDBLookupGridGx(owner) { RecreateColumnsGx(); }

protected:
    TDBGridColumnsGx* CreateColumns() override {
        return new CountingColumns(this, ColumnClassOf<OwnColumn<TDBLookupGridColumnGx>>());
    }
};

// Each row lets ExpectOwnParts and the stored-grid test handle all five parts through one loop.
struct Part {
    const char* name;
    // The part as the column holds it (an item for a collection, added when there is none).
    std::function<TPersistent*(TColumnGx*)> get;
    std::function<bool(TPersistent*)> own;
    // The value the descendant's part starts with, and one a stored grid keeps.
    std::function<AnsiString(TPersistent*)> value;
    const char* initial;
    std::function<void(TPersistent*, const AnsiString&)> set;
};

template <class T>
bool Is(TPersistent* p) {
    // dynamic_cast gives null for another class and for a null pointer, so either case fails the
    // check.
    return dynamic_cast<T*>(p) != nullptr;
}

TEditButtonGx* FirstButton(TColumnGx* c) {
    // On a fresh column this adds the first button. In the first test, the later Items(0) call
    // depends on this button having been added.
    return c->EditButtons()->Count() > 0 ? c->EditButtons()->Items(0) : c->EditButtons()->Add();
}

TColumnFooterGx* FirstFooter(TColumnGx* c) {
    // Adding the first footer here is what leaves exactly one footer item on a column once its
    // parts have been set.
    return c->Footers()->Count() > 0 ? c->Footers()->Items(0) : c->Footers()->Add();
}

const Part parts[] = {
    {"title", [](TColumnGx* c) -> TPersistent* { return c->Title(); }, Is<OwnTitle>,
     [](TPersistent* p) { return static_cast<TColumnTitleGx*>(p)->Hint(); }, "own title",
     [](TPersistent* p, const AnsiString& v) { static_cast<TColumnTitleGx*>(p)->SetHint(v); }},
    {"edit button", [](TColumnGx* c) -> TPersistent* { return FirstButton(c); }, Is<OwnEditButton>,
     [](TPersistent* p) { return static_cast<TEditButtonGx*>(p)->Hint(); }, "own button",
     [](TPersistent* p, const AnsiString& v) { static_cast<TEditButtonGx*>(p)->SetHint(v); }},
    {"footer", [](TColumnGx* c) -> TPersistent* { return c->Footer(); }, Is<OwnFooter>,
     [](TPersistent* p) { return static_cast<TColumnFooterGx*>(p)->Value(); }, "own footer",
     [](TPersistent* p, const AnsiString& v) { static_cast<TColumnFooterGx*>(p)->SetValue(v); }},
    {"footer item", [](TColumnGx* c) -> TPersistent* { return FirstFooter(c); }, Is<OwnFooter>,
     [](TPersistent* p) { return static_cast<TColumnFooterGx*>(p)->Value(); }, "own footer",
     [](TPersistent* p, const AnsiString& v) { static_cast<TColumnFooterGx*>(p)->SetValue(v); }},
    {"filter", [](TColumnGx* c) -> TPersistent* { return c->STFilter(); }, Is<OwnFilter>,
     [](TPersistent* p) { return static_cast<TSTColumnFilterGx*>(p)->KeyField(); }, "own filter",
     [](TPersistent* p, const AnsiString& v) { static_cast<TSTColumnFilterGx*>(p)->SetKeyField(v); }},
};

// A null kept compares each part with its initial value; otherwise every part must hold kept.
// Getting a part can add a button or footer item.
void ExpectOwnParts(TColumnGx* column, const char* kept) {
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name);
        TPersistent* p = part.get(column);
        EXPECT_TRUE(part.own(p)) << "the descendant's class";
        EXPECT_EQ(part.value(p), kept ? AnsiString(kept) : AnsiString(part.initial));
    }
}

TEST(DescendantColumnTest, AColumnClassOfItsOwnHoldsPartsOfItsOwnClasses) {
    guitest::EnsureApp();
    gridtest::FixedMetrics metrics;
    struct Kind {
        const char* name;
        std::function<TCustomDBGridGx*()> make;
    } kinds[] = {
        {"grid column", [] { return new OwnColumnGrid(nullptr); }},
        {"lookup grid column", [] { return new OwnColumnLookupGrid(nullptr); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The grid has no owner, so the unique_ptr frees it at the end of each pass.
        std::unique_ptr<TCustomDBGridGx> grid(kind.make());
        TColumnGx* column = grid->Columns()->Add();
        ExpectOwnParts(column, nullptr);

        // The descendant's edit buttons tell the grid of a change as the column's own would.
        auto* columns = static_cast<CountingColumns*>(grid->Columns());
        const int before = columns->changes;
        // Item 0 exists only because ExpectOwnParts called FirstButton on this column.
        column->EditButtons()->Items(0)->SetWidth(30);
        EXPECT_GT(columns->changes, before) << "an edit button's change reaches the grid";

        // A copy of the column set makes copies of the parts of the descendant's classes.
        std::unique_ptr<TCustomDBGridGx> copy(kind.make());
        // Both column sets come from the same kind of grid, so both have the same column class.
        copy->Columns()->Assign(grid->Columns());
        ASSERT_EQ(copy->Columns()->Count(), 1);
        ExpectOwnParts(copy->Columns()->Items(0), nullptr);
    }
}

TEST(DescendantColumnTest, AStoredGridReadsIntoTheDescendantsParts) {
    guitest::EnsureApp();
    gridtest::FixedMetrics metrics;
    OwnColumnGrid grid(nullptr);
    TColumnGx* column = grid.Columns()->Add();
    column->SetFieldName("Name");
    // Calling get first adds the button and the footer item, so the written grid holds one of each
    // with the text "kept".
    for (const Part& part : parts) part.set(part.get(column), "kept");

    TMemoryStream stream;
    stream.WriteComponent(&grid);
    // The stream is rewound so reading starts at the component just written.
    stream.SetPosition(0);
    OwnColumnGrid read(nullptr);
    // The grid being read into is built through the descendant's factories, so the stored values
    // must land in parts of its own classes.
    stream.ReadComponent(&read);
    ASSERT_EQ(read.Columns()->Count(), 1);
    TColumnGx* r = read.Columns()->Items(0);
    // Exactly one button and one footer item, matching the single ones written above.
    EXPECT_EQ(r->EditButtons()->Count(), 1);
    EXPECT_EQ(r->Footers()->Count(), 1);
    ExpectOwnParts(r, "kept");
}

}  // namespace
