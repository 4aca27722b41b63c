/*
 * Menus kept as a tree of TMenuItem, each owning its sub-items, with helpers that turn shortcuts
 * into text and back. Each item builds its QAction and QMenu only when first asked and copies its
 * fields into them. changed() then keeps them current: it refreshes the action, marks and rebuilds
 * the affected Qt menus, and tells the TMenu found by walking up the parents. TMenu owns an
 * invisible root item. TMainMenu refills the menu bars of its forms when the root's items change.
 * TPopupMenu shows the root's QMenu, or lets an installed hook pick the item instead.
 */
#include "gui/Menus.h"

#include "gui/ActnList.h"
#include "gui/Forms.h"
#include "gui/ImgList.h"
#include "gui/QtControlsInternal.h"
#include "gui/QtGraphicsInternal.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>

using namespace plantmon::gui;

namespace {
// When set, Popup asks this for the item to click instead of showing a menu.
TPopupMenuHook g_popupHook;

struct KeyName {
    WORD vk;
    const char* name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},    {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},  {VK_END, "End"},      {VK_HOME, "Home"},  {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},   {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
    {VK_MULTIPLY, "Num *"}, {VK_ADD, "Num +"}, {VK_SUBTRACT, "Num -"}, {VK_DECIMAL, "Num ."}, {VK_DIVIDE, "Num /"},
};

// Letters and digits name themselves, F1 to F24 and the numpad digits are counted from their first
// code, and the remaining keys come from the tables; e.g. VK_F1 + 4 gives "F5". An empty result
// means the key has no name.
AnsiString keyName(WORD vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return AnsiString(static_cast<char>(vk));
    if (vk >= VK_F1 && vk <= VK_F1 + 23) return "F" + IntToStr(vk - VK_F1 + 1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return "Num " + IntToStr(vk - VK_NUMPAD0);
    for (const KeyName& k : kKeyNames)
        if (k.vk == vk) return k.name;
    switch (vk) {
    case VK_OEM_1: return ";";
    case VK_OEM_PLUS: return "=";
    case VK_OEM_COMMA: return ",";
    case VK_OEM_MINUS: return "-";
    case VK_OEM_PERIOD: return ".";
    case VK_OEM_2: return "/";
    case VK_OEM_3: return "`";
    case VK_OEM_4: return "[";
    case VK_OEM_5: return "\\";
    case VK_OEM_6: return "]";
    case VK_OEM_7: return "'";
    default: return AnsiString();
    }
}
}  // namespace

TShortCut ShortCut(WORD key, TShiftState shift) {
    // A key that does not fit in the low byte has no shortcut (0), since the modifier flags live
    // above it.
    if (key & 0xFF00) return 0;
    TShortCut sc = key;
    if (shift & ssShift) sc |= scShift;
    if (shift & ssCtrl) sc |= scCtrl;
    if (shift & ssAlt) sc |= scAlt;
    return sc;
}

void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = 0;
    if (shortCut & scShift) shift |= ssShift;
    if (shortCut & scCtrl) shift |= ssCtrl;
    if (shortCut & scAlt) shift |= ssAlt;
}

AnsiString ShortCutToText(TShortCut shortCut) {
    // Modifiers are written in the fixed order Shift, Ctrl, Alt, so Ctrl with Shift and S gives
    // "Shift+Ctrl+S"; a key with no name gives empty text.
    AnsiString name = keyName(shortCut & 0xFF);
    if (name.IsEmpty()) return AnsiString();
    AnsiString r;
    if (shortCut & scShift) r += "Shift+";
    if (shortCut & scCtrl) r += "Ctrl+";
    if (shortCut & scAlt) r += "Alt+";
    return r + name;
}

TShortCut TextToShortCut(const AnsiString& text) {
    std::string s = text.str();
    TShortCut mods = 0;
    for (;;) {
        bool found = false;
        for (auto [prefix, bit] : {std::pair<const char*, TShortCut>{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}}) {
            std::size_t n = std::char_traits<char>::length(prefix);
            // Prefixes are removed in any order and case. s.size() > n requires text after the
            // prefix, so a bare "Ctrl+" is kept whole and later matches no key.
            if (s.size() > n && SameText(AnsiString(s.substr(0, n)), prefix)) {
                mods |= bit;
                s = s.substr(n);
                found = true;
            }
        }
        if (!found) break;
    }
    // The key is found by naming every code from 1 to 255; the lowest match wins, and no match
    // gives 0.
    for (int vk = 1; vk < 256; ++vk) {
        AnsiString n = keyName(static_cast<WORD>(vk));
        if (!n.IsEmpty() && SameText(n, AnsiString(s))) return static_cast<TShortCut>(vk | mods);
    }
    return 0;
}

// A single & is dropped and && becomes &; e.g. "Save && &Exit" gives "Save & Exit", and a trailing
// & vanishes.
AnsiString StripHotkey(const AnsiString& caption) {
    std::string out;
    const std::string& s = caption.str();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return AnsiString(std::move(out));
}

// ---- Menu action link ----------------------------------------------------------------------------

class TMenuActionLink : public TBasicActionLink {
public:
    explicit TMenuActionLink(TMenuItem* item) : item_(item) {}
    void Change() override { item_->ActionChange(Action()); }

private:
    TMenuItem* item_;
};

// ---- TMenuItem -----------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// parent_ of each child is cleared before it is deleted, so the child's own destructor does not
// call Remove on this item while the loop runs.
TMenuItem::~TMenuItem() {
    Destroying_();
    // Sub-items go with their item, whoever owns them.
    while (!items_.empty()) {
        TMenuItem* c = items_.back();
        items_.pop_back();
        c->parent_ = nullptr;
        delete c;
    }
    if (parent_) parent_->Remove(this);
    actionLink_.reset();
    delete qaction_;
    delete qmenu_;
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // An action being destroyed is unlinked; the item keeps the caption and other fields copied
    // from it.
    if (operation == opRemove && actionLink_ && component == actionLink_->Action()) SetAction(nullptr);
}

TMenuItem* TMenuItem::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
    return items_[static_cast<std::size_t>(i)];
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    // An item can belong to one parent only; the index is clamped, so any value appends or
    // prepends.
    if (item->parent_) throw EInvalidOperation("Пункт меню уже вставлен в другое меню");
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    // The loop runs up to the root, so the item takes the menu_ of its topmost ancestor that has
    // one.
    for (TMenuItem* p = this; p; p = p->parent_)
        if (p->menu_) item->menu_ = p->menu_;
    changed(true);
}

// The item is only unlinked, not deleted; the caller owns it from then on.
void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    items_.erase(items_.begin() + index);
    item->parent_ = nullptr;
    changed(true);
}

void TMenuItem::Remove(TMenuItem* item) {
    int i = IndexOf(item);
    if (i >= 0) Delete(i);
}

// Unlike Delete, the sub-items are destroyed.
void TMenuItem::Clear() {
    while (!items_.empty()) {
        TMenuItem* c = items_.back();
        items_.pop_back();
        c->parent_ = nullptr;
        delete c;
    }
    changed(true);
}

// Captions are compared case-insensitively with their hotkey markers removed; the first match is
// returned.
TMenuItem* TMenuItem::Find(const AnsiString& caption) const {
    AnsiString want = StripHotkey(caption);
    for (TMenuItem* i : items_)
        if (AnsiSameText(StripHotkey(i->caption_), want)) return i;
    return nullptr;
}

void TMenuItem::SetCaption(const AnsiString& c) {
    if (c == caption_) return;
    caption_ = c;
    changed(false);
}

void TMenuItem::SetChecked(bool b) {
    if (b == checked_) return;
    checked_ = b;
    // Radio items of one group: checking one unchecks the others.
    if (b && radioItem_ && parent_) {
        for (TMenuItem* s : parent_->items_)
            if (s != this && s->radioItem_ && s->groupIndex_ == groupIndex_ && s->checked_) {
                s->checked_ = false;
                s->changed(false);
            }
    }
    changed(false);
}

void TMenuItem::SetEnabled(bool b) {
    if (b == enabled_) return;
    enabled_ = b;
    changed(false);
}

void TMenuItem::SetVisible(bool b) {
    if (b == visible_) return;
    visible_ = b;
    // Visibility counts as a structure change, so the Qt menus holding this item are rebuilt.
    changed(true);
}

void TMenuItem::SetShortCut(TShortCut s) {
    if (s == shortCut_) return;
    shortCut_ = s;
    changed(false);
}

void TMenuItem::SetImageIndex(int i) {
    if (i == imageIndex_) return;
    imageIndex_ = i;
    changed(false);
}

// No equality check here, so every call notifies.
void TMenuItem::SetRadioItem(bool b) {
    radioItem_ = b;
    changed(false);
}

void TMenuItem::SetDefault(bool b) {
    default_ = b;
    changed(false);
}

TBasicAction* TMenuItem::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

// Passing null drops the link and keeps the item's current fields. A new action is watched for
// destruction and copied into the item at once.
void TMenuItem::SetAction(TBasicAction* a) {
    if (a == Action()) return;
    if (!a) {
        actionLink_.reset();
        return;
    }
    if (!actionLink_) actionLink_ = std::make_unique<TMenuActionLink>(this);
    actionLink_->SetAction(a);
    a->FreeNotification(this);
    ActionChange(a);
}

// Only a TCustomAction is copied. The fields are set directly, so radio siblings are not
// unchecked, and only one changed() is made, structural only when visibility differs.
void TMenuItem::ActionChange(TBasicAction* action) {
    auto* a = dynamic_cast<TCustomAction*>(action);
    if (!a) return;
    caption_ = a->Caption();
    enabled_ = a->Enabled();
    checked_ = a->Checked();
    hint_ = a->Hint();
    imageIndex_ = a->ImageIndex();
    shortCut_ = a->ShortCut();
    autoCheck_ = a->AutoCheck();
    bool vis = a->Visible();
    bool structure = vis != visible_;
    visible_ = vis;
    changed(structure);
}

void TMenuItem::Click() {
    // With a linked action the item does not toggle itself.
    if (autoCheck_ && !Action()) SetChecked(!checked_);
    TBasicAction* a = Action();
    // An OnClick that differs from the action's OnExecute overrides it; otherwise the linked
    // action runs.
    if (OnClick && a && !(OnClick == a->OnExecute)) {
        OnClick(this);
    } else if (actionLink_) {
        actionLink_->Execute(this);
    } else {
        OnClick(this);
    }
}

// Uses the image list of the first ancestor, or the item itself, that belongs to a menu.
TCustomImageList* TMenuItem::images() const {
    for (const TMenuItem* p = this; p; p = p->parent_)
        if (p->menu_) return p->menu_->Images();
    return nullptr;
}

void TMenuItem::changed(bool structure) {
    // The Qt action is refreshed first. A structure change then rebuilds this item's submenu and
    // its parent's menu, where the item's own entry appears.
    if (qaction_) updateQtAction();
    if (structure) {
        menuDirty_ = true;
        if (parent_) parent_->menuDirty_ = true;
    }
    if (qmenu_ && structure) rebuildQtMenu();
    if (parent_ && parent_->qmenu_ && structure) parent_->rebuildQtMenu();
    TMenu* m = nullptr;
    for (TMenuItem* p = this; p && !m; p = p->parent_) m = p->menu_;
    if (m) m->MenuChanged(this, structure);
}

// Made on first use; a trigger calls Click through SafeCall.
QAction* TMenuItem::QtAction() {
    if (!qaction_) {
        qaction_ = new QAction();
        QObject::connect(qaction_, &QAction::triggered, [this] { SafeCall(this, [this] { Click(); }); });
        updateQtAction();
    }
    return qaction_;
}

void TMenuItem::updateQtAction() {
    QAction* a = qaction_;
    a->setSeparator(IsLine());
    QString text;
    // A separator is a line only: styles draw a separator's text as a section heading.
    if (!IsLine()) {
        text = QString::fromStdString(caption_.str());
        AnsiString sc = ShortCutToText(shortCut_);
        // The shortcut is only shown: the form runs it, so that the message hook sees the key first.
        if (!sc.IsEmpty()) text += "\t" + QString::fromStdString(sc.str());
    }
    a->setText(text);
    a->setEnabled(enabled_);
    a->setVisible(visible_);
    // The action is checkable whenever the item is checked, a radio item or auto-checking.
    a->setCheckable(checked_ || radioItem_ || autoCheck_);
    a->setChecked(checked_);
    a->setStatusTip(QString::fromStdString(GetLongHint(hint_).str()));
    QFont f = a->font();
    f.setBold(default_);
    a->setFont(f);
    TCustomImageList* il = images();
    // An index outside the image list gives no icon.
    if (il && imageIndex_ >= 0 && imageIndex_ < il->Count()) a->setIcon(ImageListIcon(*il, imageIndex_));
    else a->setIcon(QIcon());
    // An item with sub-items gets its submenu built through QtMenu.
    if (!items_.empty()) a->setMenu(QtMenu());
    else if (a->menu()) a->setMenu(nullptr);
}

QMenu* TMenuItem::QtMenu() {
    if (!qmenu_) {
        qmenu_ = new QMenu();
        MarkForeign(qmenu_);
        // Opening the submenu first runs OnClick, which may add items, and then rebuilds if that
        // made it dirty.
        QObject::connect(qmenu_, &QMenu::aboutToShow, [this] {
            // A parent item is clicked when its sub-menu opens (items may be filled there).
            SafeCall(this, [this] { OnClick(this); });
            if (menuDirty_) rebuildQtMenu();
        });
        // A new menu starts dirty, so it is filled right below.
        menuDirty_ = true;
    }
    if (menuDirty_) rebuildQtMenu();
    return qmenu_;
}

void TMenuItem::rebuildQtMenu() {
    if (!qmenu_) return;
    // The flag is cleared before the rebuild; each child's QAction is created as it is added.
    menuDirty_ = false;
    qmenu_->clear();
    for (TMenuItem* i : items_) qmenu_->addAction(i->QtAction());
}

// ---- TMenu ---------------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr)) {
    // The root item has no owner; setting menu_ lets items inserted under it find this menu.
    items_->menu_ = this;
}

TMenu::~TMenu() {
    Destroying_();
    // Destroying the root deletes the whole item tree with it.
    items_.reset();
}

void TMenu::SetImages(TCustomImageList* list) {
    // The free notification moves to the new list. The root is reported as changed in structure,
    // so attached menu bars are refilled.
    if (images_) images_->RemoveFreeNotification(this);
    images_ = list;
    if (list) list->FreeNotification(this);
    MenuChanged(items_.get(), true);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == images_) images_ = nullptr;
}

// Depth-first in item order; the first match wins, separator lines are skipped, and hidden or
// disabled items are not.
static TMenuItem* findByShortCut(TMenuItem* item, TShortCut sc) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* c = item->Items(i);
        if (c->ShortCut() == sc && !c->IsLine()) return c;
        if (TMenuItem* r = findByShortCut(c, sc)) return r;
    }
    return nullptr;
}

TMenuItem* TMenu::FindItemByShortCut(TShortCut sc) const {
    if (sc == 0) return nullptr;
    return findByShortCut(items_.get(), sc);
}

bool TMenu::IsShortCut(WORD key, TShiftState shift) {
    TMenuItem* item = FindItemByShortCut(ShortCut(key, shift));
    if (!item) return false;
    // The action is updated before Enabled is read, so its current state decides; a disabled item
    // lets the key go on.
    if (TBasicAction* a = item->Action()) a->Update();
    if (!item->Enabled()) return false;
    item->Click();
    return true;
}

void TMenu::MenuChanged(TMenuItem*, bool) {}

// ---- TMainMenu -----------------------------------------------------------------------------------

TMainMenu::~TMainMenu() {
    // A copy is iterated, so the loop stays valid if a form detaches itself from bars_ during
    // SetMenu.
    auto bars = bars_;
    for (auto& [form, bar] : bars) form->SetMenu(nullptr);
}

// The bar is emptied and refilled with the root's direct items; their submenus are kept by the
// items themselves.
void TMainMenu::fill(QMenuBar* bar) {
    bar->clear();
    for (int i = 0; i < Items()->Count(); ++i) bar->addAction(Items()->Items(i)->QtAction());
}

void TMainMenu::AttachForm(TCustomForm* form, QMenuBar* bar) {
    // Detaching first keeps at most one entry per form.
    DetachForm(form);
    bars_.emplace_back(form, bar);
    fill(bar);
}

void TMainMenu::DetachForm(TCustomForm* form) {
    bars_.erase(std::remove_if(bars_.begin(), bars_.end(), [form](auto& p) { return p.first == form; }), bars_.end());
}

void TMainMenu::MenuChanged(TMenuItem* item, bool structure) {
    // Only changes to the root's own items need the bars refilled; deeper changes rebuild their
    // own QMenu.
    if (!structure || item != Items()) return;
    for (auto& [form, bar] : bars_) fill(bar);
}

// ---- TPopupMenu ----------------------------------------------------------------------------------

TPopupMenuHook SetPopupMenuHook(TPopupMenuHook hook) {
    // The previous hook is returned so that a caller can put it back.
    TPopupMenuHook old = std::move(g_popupHook);
    g_popupHook = std::move(hook);
    return old;
}

void TPopupMenu::SetPopupComponent(TComponent* c) {
    popupComponent_ = c;
    // Notification clears popupComponent_ when that component is destroyed.
    if (c) c->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
    TMenu::Notification(component, operation);
    if (operation == opRemove && component == popupComponent_) popupComponent_ = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
    // The hook, when present, decides the item and the menu is not shown. Otherwise paRight ends
    // the menu at x and paCenter centres it; e.g. a menu 120 wide at x 500 opens at 380 or 440.
    OnPopup(this);
    if (g_popupHook) {
        if (TMenuItem* item = g_popupHook(this, x, y)) item->Click();
        return;
    }
    QMenu* m = Items()->QtMenu();
    QSize sz = m->sizeHint();
    int px = x;
    if (alignment_ == paRight) px = x - sz.width();
    else if (alignment_ == paCenter) px = x - sz.width() / 2;
    // The popup runs its own loop; the chosen item runs from inside it.
    m->exec(QPoint(px, y));
}
