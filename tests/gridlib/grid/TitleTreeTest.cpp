// Multi-level titles: the tree built from "|"-separated captions, group widths and the heights the
// title row gets, with fixed text metrics.
#include "GridTestSupport.h"

#include <cstdio>
#include <string>

namespace {

using gridtest::GridTest;

// The tree below a node as "Text{child,child},Text".
std::string Dump(THeadTreeNode* node) {
    std::string s;
    // Siblings form a ring: the walk starts at FirstChild and follows NextSibling until it comes
    // back round to it, recursing into each child that has children of its own, so
    // "Coal{Ash,Moisture},Date" is the root's two children with Coal's two below it.
    THeadTreeNode* first = node->FirstChild;
    if (!first) return s;
    THeadTreeNode* c = first;
    do {
        if (c != first) s += ",";
        s += c->NodeText.str();
        if (c->FirstChild) s += "{" + Dump(c) + "}";
        c = c->NextSibling;
    } while (c != first);
    return s;
}

// Gives each test a grid whose columns are rebuilt from captions, and the head tree's shape as a
// string to compare against.
class TitleTreeTest : public GridTest {
protected:
    // Clears the columns and adds one column per caption inside BeginUpdate/EndUpdate, taking each
    // width from widths or 64 when the list runs short, and only then turns multi-title on.
    void Titles(const std::vector<std::string>& captions, std::vector<int> widths = {}) {
        grid->Columns()->Clear();
        grid->Columns()->BeginUpdate();
        for (std::size_t i = 0; i < captions.size(); ++i) {
            TColumnGx* c = grid->Columns()->Add();
            c->Title()->SetCaption(captions[i]);
            c->SetWidth(i < widths.size() ? widths[i] : 64);
        }
        grid->Columns()->EndUpdate();
        grid->SetUseMultiTitle(true);
    }
    // Dumps the children of the head tree's root, so the root's own text never appears in the
    // string.
    std::string Tree() { return Dump(grid->HeadTree()); }
};

TEST_F(TitleTreeTest, CaptionsGroupUnderTheirFirstWords) {
    struct Case {
        std::vector<std::string> captions;
        const char* tree;
    };
    const Case cases[] = {
        {{"Coal|Ash", "Coal|Moisture", "Date"}, "Coal{Ash,Moisture},Date"},
        {{"A|B|X", "A|B|Y", "A|C"}, "A{B{X,Y},C}"},
        {{"A|X"}, "A{X}"},
        {{"A|X", "A|Y", "A|Z"}, "A{X,Y,Z}"},
        // A run stays under its first member's parent: the second column's "B" becomes a group
        // under A, and "B|Z" forms its own instead of losing its word.
        {{"A|B|X", "A|B", "B|Z"}, "A{B{X,}},B{Z}"},
        {{"A|", "|A", "A"}, "A|,|A,A"},
        // Separators at the edges or doubled: each member keeps its own words below the group's,
        // however its caption spells the bars before them.
        {{"A||X", "A|Y"}, "A{X,Y}"},
        {{"|A|X", "A|Y"}, "A{X,Y}"},
        {{"A|X", "A||Y", "|A|Z"}, "A{X,Y,Z}"},
        {{"A|X", "A|"}, "A{X,}"},
        {{"X|Y", "Z|Y"}, "X{Y},Z{Y}"},
    };
    // Besides the shape, each case checks one leaf per column in column order, and that each
    // leaf's LeafColumn points back at that column.
    for (const Case& c : cases) {
        Titles(c.captions);
        EXPECT_EQ(Tree(), c.tree);
        const auto& leaves = grid->LeafFieldArr();
        ASSERT_EQ(leaves.size(), c.captions.size());
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            EXPECT_EQ(leaves[i].FColumn, grid->Columns()->Items(static_cast<int>(i)));
            EXPECT_EQ(leaves[i].FLeaf->LeafColumn, leaves[i].FColumn);
        }
    }
}

TEST_F(TitleTreeTest, TheGeneralTableGroupsItsTitles) {
    Titles({"Параметр", "Отсадка|Время работы, час|Общее", "Отсадка|Время работы, час|Под нагрузкой",
            "Флотация|Переработка|м3", "Флотация|Переработка|тонн", "Флотация|Расход реагентов, л|Собиратель",
            "Флотация|Расход реагентов, л|Вспениватель", "Весы концентрата|На склад, тонн|п. 386-2",
            "Весы концентрата|Со склада, тонн|п. 401"},
           {217, 120, 120, 110, 110, 110, 110, 110, 110});
    EXPECT_EQ(Tree(),
              "Параметр,Отсадка{Время работы, час{Общее,Под нагрузкой}},"
              "Флотация{Переработка{м3,тонн},Расход реагентов, л{Собиратель,Вспениватель}},"
              "Весы концентрата{На склад, тонн{п. 386-2},Со склада, тонн{п. 401}}");
    THeadTreeNode* flotation = grid->HeadTree()->FirstChild->NextSibling->NextSibling;
    // Four leaves of 110 and the three one-pixel lines between them: 440 + 3 = 443.
    EXPECT_EQ(flotation->CellWidth, 4 * 110 + 3) << "members and the lines between them";
}

TEST_F(TitleTreeTest, GroupWidthsCountTheLinesBetweenMembers) {
    Titles({"Coal|Ash", "Coal|Moisture", "Date"}, {60, 70, 50});
    // Ash 60 plus Moisture 70 plus the one line between them gives 131; Date stays outside the
    // group.
    EXPECT_EQ(grid->HeadTree()->FirstChild->CellWidth, 60 + 70 + 1);
    Titles({"A|X", "A|Y", "A|Z"}, {60, 50, 70});
    grid->Columns()->Items(1)->SetVisible(false);
    // Y's 50 drops out, leaving X and Z with the single line between them: 60 + 70 + 1.
    EXPECT_EQ(grid->HeadTree()->FirstChild->CellWidth, 60 + 70 + 1) << "a hidden member adds nothing";
    grid->SetOptions(grid->Options() & ~dgColLines);
    // With dgColLines off, no line is counted between members.
    EXPECT_EQ(grid->HeadTree()->FirstChild->CellWidth, 60 + 70);
}

TEST_F(TitleTreeTest, GroupsSpanTheWidthsFittedInTheSamePass) {
    // With the indicator column gone, the client width is shared only by the three data columns.
    grid->SetOptions(grid->Options() & ~dgIndicator);
    grid->SetClientWidth(300);
    Titles({"Coal|Ash", "Coal|Moisture", "Date"}, {100, 100, 100});
    grid->SetAutoFitColWidths(true);
    for (int width : {600, 240}) {
        SCOPED_TRACE(width);
        grid->SetClientWidth(width);
        ASSERT_GT(grid->ColWidths(2), 0);
        // The widths must have moved off 100, so the checks below cannot pass on the widths set
        // before the resize.
        ASSERT_NE(grid->ColWidths(0), 100) << "the resize fitted the widths anew";
        THeadTreeNode* coal = grid->HeadTree()->FirstChild;
        EXPECT_EQ(coal->CellWidth, grid->ColWidths(0) + 1 + grid->ColWidths(1));
        EXPECT_EQ(coal->FirstChild->CellWidth, grid->ColWidths(0));
        EXPECT_EQ(coal->NextSibling->CellWidth, grid->ColWidths(2));
    }
}

TEST_F(TitleTreeTest, HeightsAddUpAlongEveryPath) {
    Titles({"Coal|Ash", "Coal|Moisture", "Date"}, {60, 70, 50});
    THeadTreeNode* root = grid->HeadTree();
    THeadTreeNode* coal = root->FirstChild;
    THeadTreeNode* date = coal->NextSibling;
    // Two levels of 23 each: the root spans 46, and Date, a leaf with no group above it, takes
    // both levels.
    EXPECT_EQ(root->CellHeight, 46);
    EXPECT_EQ(coal->CellHeight, 23);
    EXPECT_EQ(coal->FirstChild->CellHeight, 23);
    EXPECT_EQ(coal->FirstChild->NextSibling->CellHeight, 23);
    EXPECT_EQ(date->CellHeight, 46);
    EXPECT_EQ(grid->RowHeights(0), 45) << "with 3-D titles";
    grid->SetOptionsGx(grid->OptionsGx() & ~dghFixed3D);
    EXPECT_EQ(grid->RowHeights(0), 43);

    // A caption wider than its cell takes two lines; an empty one still one.
    Titles({"Coal|Ash and moisture", "Coal|"}, {60, 70});
    // The Coal level keeps 23; the leaf level needs two text lines of 13 plus 10, so 23 + 36 = 59.
    EXPECT_EQ(root->CellHeight, 23 + 2 * 13 + 10);
    Titles({"A", "B"}, {0, 60});
    // Column A is 0 wide, yet its leaf still gets one line of 13 plus 10, because it shares the
    // row's height.
    EXPECT_EQ(root->FirstChild->CellHeight, 13 + 10) << "the row's height reaches every leaf";
}

TEST_F(TitleTreeTest, NodesOutsideTheTreeOrLevelAreRefused) {
    THeadTreeNode root("Root", 10, 0);
    THeadTreeNode* a = root.AddChild(&root, "a", 10, 5);
    THeadTreeNode* b = root.AddChild(&root, "b", 10, 5);
    THeadTreeNode* c = root.AddChild(b, "c", 10, 5);
    THeadTreeNode stranger("x", 1, 1);
    try {
        root.Union(&stranger, a, "g", 5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Узел не принадлежит дереву");
    }
    try {
        // Both nodes are children of the root, yet Union(b, a) is refused while Union(a, b) below
        // succeeds, so the order of the two nodes matters.
        root.Union(b, a, "g", 5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Узел назначения не на этом уровне");
    }
    EXPECT_THROW(root.Add(&stranger, "y", 1, 1), Exception);
    EXPECT_EQ(c->GetLevel(), 2);
    root.Union(a, b, "g", 4);
    // The new group g takes a and b in their place, and c stays under b.
    EXPECT_EQ(Dump(&root), "g{a,b{c}}");
    EXPECT_EQ(a->CellHeight, 6);
    EXPECT_EQ(root.FirstChild->CellWidth, 10);
}

}  // namespace

// A caption of 40,000 levels (a damaged form's, 280 KB) read into a grid from its stream: the leaf
// lies MaxLevels deep with the words past that in its text as stored, a neighbour still groups under
// the first word they share, and the grid lays out and paints its titles.
TEST_F(TitleTreeTest, AStoredCaptionMakesNoMoreLevelsThanTheBound) {
    // Five-digit zero-padded words are distinct and equal in length, so finding one in the joined
    // caption lands exactly at its own position.
    auto word = [](int i) {
        char w[16];
        std::snprintf(w, sizeof w, "w%05d", i);
        return std::string(w);
    };
    std::string deep = word(0);
    for (int i = 1; i < 40000; ++i) deep += "|" + word(i);
    // The captions are built on a separate grid and streamed into the fixture's grid, so the deep
    // caption reaches it through component reading.
    gridtest::TestGrid stored(nullptr);
    stored.Columns()->BeginUpdate();
    // The second caption shares w00000 with the deep one, so its leaf "x" must join the same top
    // node; "Date" stays directly under the root.
    for (const std::string& caption : {deep, word(0) + "|x", std::string("Date")}) {
        TColumnGx* c = stored.Columns()->Add();
        c->Title()->SetCaption(caption.c_str());
        c->SetWidth(64);
    }
    stored.Columns()->EndUpdate();
    stored.SetUseMultiTitle(true);
    TMemoryStream stream;
    stream.WriteComponent(&stored);
    stream.SetPosition(0);
    stream.ReadComponent(grid.get());
    ASSERT_TRUE(grid->UseMultiTitle());

    const auto& leaves = grid->LeafFieldArr();
    ASSERT_EQ(leaves.size(), 3u);
    THeadTreeNode* leaf = leaves[0].FLeaf;
    EXPECT_EQ(leaf->GetLevel(), THeadTreeNode::MaxLevels);
    // Words are numbered from 0, so word MaxLevels - 1 is the leaf's own word; the leaf's text
    // holds it and every word after it, bars included.
    const std::size_t rest = deep.find(word(THeadTreeNode::MaxLevels - 1));
    EXPECT_TRUE(leaf->NodeText.str() == deep.substr(rest)) << "the words past the bound, as stored";
    // The leaf's parent holds the word just before the bound, MaxLevels - 2.
    EXPECT_EQ(leaf->ParentNode->NodeText, AnsiString(word(THeadTreeNode::MaxLevels - 2).c_str()));
    THeadTreeNode* top = grid->HeadTree()->FirstChild;
    EXPECT_EQ(top->NodeText, AnsiString(word(0).c_str()));
    EXPECT_EQ(leaves[1].FLeaf->ParentNode, top);
    EXPECT_EQ(leaves[1].FLeaf->NodeText, AnsiString("x"));
    EXPECT_EQ(leaves[2].FLeaf->ParentNode, grid->HeadTree());
    // Each of the MaxLevels levels needs at least one text line of 13.
    EXPECT_GE(grid->RowHeights(0), THeadTreeNode::MaxLevels * 13);

    // Painting walks every level above each title (and clears their marks afterwards).
    TBitmap picture;
    // Giving the grid bounds leaves it an area to paint on; the test passes if painting returns.
    grid->SetBounds(0, 0, 300, 200);
    grid->PaintOn(picture);
}
