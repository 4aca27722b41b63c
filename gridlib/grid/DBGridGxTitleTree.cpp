// The multi-level title tree: captions split at "|" into levels, neighbouring columns with the same
// first word gathered under a group node, and every node's height measured for the title row.
#include "gridlib/grid/DBGridGx.h"

#include <algorithm>
#include <limits>

AnsiString CaptionWord(const AnsiString& caption, int n, int& position) {
    // In UTF-8 a "|" byte is always the character itself, never part of another one.
    const std::string& s = caption.str();
    int word = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == '|') ++i;
        if (i >= s.size()) break;
        std::size_t end = i;
        while (end < s.size() && s[end] != '|') ++end;
        if (++word == n) {
            position = static_cast<int>(i) + 1;
            return AnsiString(s.substr(i, end - i));
        }
        i = end;
    }
    position = 0;
    return AnsiString();
}

AnsiString LastCaptionWord(const AnsiString& caption) {
    // Found from the end: a walk word by word from the start would read a long caption once per word.
    const std::string& s = caption.str();
    const std::size_t end = s.find_last_not_of('|');
    if (end == std::string::npos) return caption;
    const std::size_t bar = s.find_last_of('|', end);
    const std::size_t begin = bar == std::string::npos ? 0 : bar + 1;
    return AnsiString(s.substr(begin, end + 1 - begin));
}

// ==== THeadTreeNode =====================================================================================

THeadTreeNode::THeadTreeNode() { NextSibling = this; }

THeadTreeNode::THeadTreeNode(const AnsiString& text, int height, int width) : THeadTreeNode() {
    NodeText = text;
    CellHeight = height;
    CellWidth = width;
}

THeadTreeNode::~THeadTreeNode() {
    if (!ParentNode) FreeAllChild();
}

void THeadTreeNode::checkInTree(THeadTreeNode* node) {
    if (!node || !Find(node)) throw Exception("Узел не принадлежит дереву");
}

bool THeadTreeNode::Find(THeadTreeNode* node) {
    // The ancestor of node on this node's level, when node lies on it or below it at all.
    THeadTreeNode* n = node;
    while (n && n->ParentNode != ParentNode) n = n->ParentNode;
    if (!n) return false;
    THeadTreeNode* s = this;
    do {
        if (s == n) return true;
        s = s->NextSibling;
    } while (s && s != this);
    return false;
}

int THeadTreeNode::GetLevel() const {
    int level = 0;
    for (const THeadTreeNode* p = ParentNode; p; p = p->ParentNode) ++level;
    return level;
}

THeadTreeNode* THeadTreeNode::Add(THeadTreeNode* after, const AnsiString& text, int height, int width) {
    checkInTree(after);
    auto* node = new THeadTreeNode(text, height, width);
    node->ParentNode = after->ParentNode;
    node->NextSibling = after->NextSibling;
    after->NextSibling = node;
    return node;
}

THeadTreeNode* THeadTreeNode::AddChild(THeadTreeNode* parent, const AnsiString& text, int height, int width) {
    checkInTree(parent);
    auto* node = new THeadTreeNode(text, height, width);
    node->ParentNode = parent;
    if (!parent->FirstChild) {
        parent->FirstChild = node;
        node->NextSibling = node;
    } else {
        THeadTreeNode* last = parent->FirstChild;
        while (last->NextSibling != parent->FirstChild) last = last->NextSibling;
        last->NextSibling = node;
        node->NextSibling = parent->FirstChild;
    }
    return node;
}

void THeadTreeNode::FreeAllChild() {
    THeadTreeNode* first = FirstChild;
    if (!first) return;
    FirstChild = nullptr;
    THeadTreeNode* n = first;
    do {
        THeadTreeNode* next = n->NextSibling;
        n->FreeAllChild();
        delete n;
        n = next;
    } while (n != first);
}

void THeadTreeNode::Union(THeadTreeNode* from, THeadTreeNode* to, const AnsiString& text, int height) {
    unite(from, to, nullptr, text, height);
}

void THeadTreeNode::unite(THeadTreeNode* from, THeadTreeNode* to, THeadTreeNode* pred, const AnsiString& text,
                          int height) {
    checkInTree(from);
    THeadTreeNode* parent = from->ParentNode;
    THeadTreeNode* first = parent ? parent->FirstChild : from;
    if (from != to) {
        bool reached = false;
        for (THeadTreeNode* n = from->NextSibling; n != first && n != from; n = n->NextSibling)
            if (n == to) {
                reached = true;
                break;
            }
        if (!reached) throw Exception("Узел назначения не на этом уровне");
    }
    if (!pred) {
        pred = from;
        while (pred->NextSibling != from) pred = pred->NextSibling;
    }
    THeadTreeNode* group = Add(to, text, height, 0);
    group->LineWidth = to->LineWidth;
    // The ring predecessor of from now leads to the group (which follows to, when the members were
    // the whole ring).
    if (pred == to) pred = group;
    pred->NextSibling = group;
    group->FirstChild = from;
    if (parent && parent->FirstChild == from) parent->FirstChild = group;
    // Added up in 64 bits and capped, so that a group's width cannot wrap however many columns it
    // spans.
    long long width = 0;
    for (THeadTreeNode* n = from;; n = n->NextSibling) {
        width += static_cast<long long>(n->CellWidth) + group->LineWidth;
        n->CellHeight -= height;
        n->ParentNode = group;
        if (n == to) break;
    }
    if (group->LineWidth > 0) width -= group->LineWidth;
    to->NextSibling = from;
    group->CellWidth = static_cast<int>(std::min<long long>(width, std::numeric_limits<int>::max()));
}

void THeadTreeNode::DoForAllNode(THeadTreeProc proc) {
    THeadTreeNode* first = FirstChild;
    if (!first) return;
    THeadTreeNode* n = first;
    do {
        proc(n);
        n->DoForAllNode(proc);
        n = n->NextSibling;
    } while (n != first);
}

void THeadTreeNode::CreateFieldTree(TCustomDBGridGx* grid) {
    FreeAllChild();
    TDBGridColumnsGx* cols = grid->Columns();
    std::vector<TLeafCol>& leaves = grid->LeafFieldArr();
    leaves.resize(static_cast<std::size_t>(cols->Count()));
    const bool colLines = (grid->Options() & dgColLines) != 0;
    THeadTreeNode* last = nullptr;
    for (int i = 0; i < cols->Count(); ++i) {
        TColumnGx* c = cols->Items(i);
        const int width = c->Visible() ? c->Width() : (colLines ? -1 : 0);
        // Each leaf follows the one before, without a walk along the ring to its end.
        last = last ? Add(last, c->Title()->Caption(), grid->TitleRowHeight(), width)
                    : AddChild(this, c->Title()->Caption(), grid->TitleRowHeight(), width);
        last->LeafColumn = c;
        last->MarkerIndent = c->Title()->SortMarker() != smNoneGx ? 16 : 0;
        last->LineWidth = colLines ? 1 : 0;
        leaves[static_cast<std::size_t>(i)] = TLeafCol{last, c};
    }
    // Grouping passes: each looks at the leaves in column order and ends at the first group it
    // makes. A leaf a pass goes past forms no group (its caption holds one word, or it has all the
    // levels a caption makes) and a group changes only the leaves it gathers, so each pass starts
    // where the one before made its group.
    const int n = cols->Count();
    int i = 0;
    while (i < n) {
        THeadTreeNode* firstLeaf = leaves[static_cast<std::size_t>(i)].FLeaf;
        int pos = 0;
        CaptionWord(firstLeaf->NodeText, 2, pos);
        if (pos == 0 || firstLeaf->GetLevel() >= MaxLevels) {
            ++i;
            continue;
        }
        int firstPos = 0;
        const AnsiString word = CaptionWord(firstLeaf->NodeText, 1, firstPos);
        // A run extends only over leaves under the first member's parent: a leaf already grouped
        // elsewhere keeps its caption whole.
        int j = i;
        // Each member loses its own first word and the bars after it: a member that spells them
        // otherwise ("A||Y", "|A|Y") keeps its lower levels instead of losing letters of them or
        // keeping a bar in front. With the bars written as usual this cuts where the first member does.
        auto cut = [](THeadTreeNode* node) {
            int own = 0;
            CaptionWord(node->NodeText, 2, own);
            node->NodeText = own > 0 ? node->NodeText.SubString(own, node->NodeText.Length()) : AnsiString();
        };
        while (j < n - 1) {
            THeadTreeNode* next = leaves[static_cast<std::size_t>(j + 1)].FLeaf;
            int p = 0;
            if (next->ParentNode != firstLeaf->ParentNode || CaptionWord(next->NodeText, 1, p) != word) break;
            cut(leaves[static_cast<std::size_t>(j)].FLeaf);
            ++j;
        }
        THeadTreeNode* lastLeaf = leaves[static_cast<std::size_t>(j)].FLeaf;
        cut(lastLeaf);
        THeadTreeNode* from = firstLeaf;
        THeadTreeNode* to = lastLeaf;
        if (from->GetLevel() != to->GetLevel()) {
            ++i;
            continue;
        }
        // The ring predecessor of the first member holds the column before it, unless the member
        // opens its ring (then the walk round the ring finds it).
        THeadTreeNode* parent = from->ParentNode;
        THeadTreeNode* pred = nullptr;
        if (parent && parent->FirstChild != from && i > 0) {
            pred = leaves[static_cast<std::size_t>(i - 1)].FLeaf;
            while (pred && pred->ParentNode != parent) pred = pred->ParentNode;
            if (pred && pred->NextSibling != from) pred = nullptr;
        }
        unite(from, to, pred, word, 20);
    }
}

// ==== Measuring ========================================================================================

int TCustomDBGridGx::SetChildTreeHeight(THeadTreeNode* node) {
    if (!node->FirstChild) return 0;
    TCanvas* canvas = Canvas();
    int a = 0;
    std::vector<std::pair<THeadTreeNode*, int>> own;
    THeadTreeNode* first = node->FirstChild;
    THeadTreeNode* c = first;
    do {
        const int s = c->FirstChild ? SetChildTreeHeight(c) : 0;
        TFont saved;
        saved.Assign(canvas->Font());
        canvas->Font()->Assign(c->LeafColumn ? c->LeafColumn->Title()->Font() : TitleFont());
        const AnsiString text = c->NodeText.IsEmpty() ? AnsiString(" ") : c->NodeText;
        int h = 0;
        if (c->LeafColumn && c->LeafColumn->Title()->Orientation() == tohVertical) {
            // A vertical caption is as tall as its rotated text is long, measured as it is painted
            // (an italic's slant included).
            const TRect box(0, 0, std::max(1, c->CellWidth - c->MarkerIndent - 4), 0);
            h = c->CellWidth <= 0
                    ? 0
                    : WriteTextVerticalGx(canvas, box, false, 0, 0, text, taLeftJustify, tlBottom, false, true) + 6;
        } else if (c->CellWidth > 0) {
            TRect box(0, 0, std::max(1, c->CellWidth - c->MarkerIndent - 4), 0);
            h = DrawTextGx(canvas->Handle(), text, -1, box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX) + vTitleMargin_;
        } else {
            h = vTitleMargin_;
        }
        canvas->Font()->Assign(&saved);
        own.emplace_back(c, s);
        // No level reaches past the tallest row, so the levels add up however many there are.
        const long long level = static_cast<long long>(s) + std::max(h, 0);
        a = std::max(a, static_cast<int>(std::min<long long>(level, MaxRowHeight)));
        c = c->NextSibling;
    } while (c != first);
    for (auto& [child, s] : own) child->CellHeight = child->FirstChild ? a - s : a;
    node->CellHeight = a;
    return a;
}
