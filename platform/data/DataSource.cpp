// TDataSource and TDataLink: how controls hear a dataset and read the rows of their window.
#include "data/DataInternal.h"

#include <algorithm>

// ---- TDataSource -----------------------------------------------------------------------------
TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Detaches from the dataset first, then empties links_ before touching any link. Each link is
// marked inactive and not editing directly, without updateState, so no link callbacks run while
// the source is being destroyed. Clearing dataSource_ stops a later link destructor from erasing
// itself from this source's vector.
TDataSource::~TDataSource() {
    if (dataSet_) {
        dataSet_->removeDataSource(this);
        RemoveFreeNotification(dataSet_);
        dataSet_ = nullptr;
    }
    // Works on a copy so links_ is already empty when the links are reset.
    auto links = links_;
    links_.clear();
    for (TDataLink* l : links) {
        l->dataSource_ = nullptr;
        l->active_ = false;
        l->editing_ = false;
    }
}

// Each link sees the change through updateState, and OnStateChange fires only if State() ends up
// different from the last state reported.
void TDataSource::SetDataSet(TDataSet* ds) {
    if (ds == dataSet_) return;
    // The loop runs over a copy, so it stays valid if links_ changes while a link's updateState
    // runs. The find skips any link that was removed in the meantime.
    auto updateLinks = [this] {
        auto links = links_;
        for (TDataLink* l : links)
            if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->updateState();
    };
    if (dataSet_) {
        dataSet_->removeDataSource(this);
        RemoveFreeNotification(dataSet_);
        if (ds) {
            // The links let go of this dataset (its fields, its rows) before they meet the next
            // one, also when both are open: they would go on with the fields of this one.
            dataSet_ = nullptr;
            updateLinks();
        }
    }
    // The new dataset is registered both ways: it lists this source, and this source gets told
    // when the dataset is freed (see Notification).
    dataSet_ = ds;
    if (ds) {
        ds->addDataSource(this);
        FreeNotification(ds);
    }
    updateLinks();
    notifyStateChange();
}

// Disabling makes State() report dsInactive whatever the dataset's state, so every link goes
// inactive; enabling brings them back.
void TDataSource::SetEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    auto links = links_;
    for (TDataLink* l : links)
        if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->updateState();
    notifyStateChange();
}

// dsInactive when there is no dataset or the source is disabled; otherwise the dataset's own
// state.
TDataSetState TDataSource::State() const {
    if (!dataSet_ || !enabled_) return dsInactive;
    return dataSet_->state_;
}

// Does nothing unless autoEdit_ is set and the state is exactly dsBrowse, so a dataset that is
// already editing or inserting is left alone.
void TDataSource::Edit() {
    if (autoEdit_ && State() == dsBrowse) dataSet_->Edit();
}

// A null argument never matches, even when no dataset is attached.
bool TDataSource::IsLinkedTo(const TDataSet* ds) const { return ds && dataSet_ == ds; }

// The dataset is being freed, so it is dropped without calling removeDataSource on it; the links
// then see dsInactive.
void TDataSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == dataSet_) {
        dataSet_ = nullptr;
        auto links = links_;
        for (TDataLink* l : links) l->updateState();
        notifyStateChange();
    }
}

// Deduplicates: OnStateChange fires only when State() differs from lastState_, so repeated updates
// in the same state stay silent.
void TDataSource::notifyStateChange() {
    TDataSetState s = State();
    if (s == lastState_) return;
    lastState_ = s;
    OnStateChange(this);
}

// deUpdateState reaches the links even when inactive, because that is how they learn the source
// went inactive or came back. Every other event is dropped while State() is dsInactive. All links
// get the event before the source's own OnDataChange or OnUpdateData handlers run.
void TDataSource::dataEvent(TDataEvent event, std::intptr_t info) {
    auto links = links_;
    auto stillLinked = [this](TDataLink* l) { return std::find(links_.begin(), links_.end(), l) != links_.end(); };
    if (event == deUpdateState) {
        for (TDataLink* l : links)
            if (stillLinked(l)) l->DataEvent(deUpdateState, info);
        notifyStateChange();
        return;
    }
    if (State() == dsInactive) return;
    for (TDataLink* l : links) {
        if (!stillLinked(l)) continue;
        // A scroll is passed to each link as that link's own scrolled_ rather than the shared
        // info.
        l->DataEvent(event, event == deDataSetScroll ? static_cast<std::intptr_t>(l->scrolled_) : info);
    }
    switch (event) {
    // For field changes the info word carries the TField pointer; the other data events report a
    // null field.
    case deFieldChange: OnDataChange(this, reinterpret_cast<TField*>(info)); break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: OnDataChange(this, nullptr); break;
    case deUpdateRecord: OnUpdateData(this); break;
    default: break;
    }
}

// ---- TDataLink -------------------------------------------------------------------------------
TDataLink::TDataLink() = default;

// Unregisters from the source so it never notifies a destroyed link.
TDataLink::~TDataLink() {
    if (dataSource_) {
        auto& v = dataSource_->links_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        dataSource_ = nullptr;
    }
}

// When switching between two sources, the link first goes through a sourceless, inactive state, so
// ActiveChanged fires for the old dataset before the new one is met.
void TDataLink::SetDataSource(TDataSource* ds) {
    if (ds == dataSource_) return;
    // DatabaseError always throws, so a fixed link never gets past this line.
    if (dataSourceFixed_) DatabaseError("Источник данных этой связи изменить нельзя");
    if (dataSource_) {
        auto& v = dataSource_->links_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        if (ds) {
            // Inactive in between, as with no source: the next source's dataset is met afresh.
            dataSource_ = nullptr;
            updateState();
        }
    }
    dataSource_ = ds;
    // Links are appended, so the source notifies them in the order they were attached.
    if (ds) ds->links_.push_back(this);
    updateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->dataSet_ : nullptr; }

void TDataLink::SetReadOnly(bool r) {
    if (r == readOnly_) return;
    readOnly_ = r;
    updateState();
}

bool TDataLink::ExecuteAction(ITargetAction* action) { return OfferTarget(action, dataSource_, true); }

bool TDataLink::UpdateAction(ITargetAction* action) { return OfferTarget(action, dataSource_, false); }

// Returns editing_ as it stands after the request, so the answer reflects whatever state update
// the dataset's Edit produced. A read-only link never asks.
bool TDataLink::Edit() {
    if (!readOnly_ && dataSource_) dataSource_->Edit();
    return editing_;
}

// updating_ stays set while UpdateData writes its values. That makes DataEvent ignore the
// deFieldChange/deRecordChange those writes cause, instead of echoing them back through
// RecordChanged. The flag is also cleared when UpdateData throws.
void TDataLink::UpdateRecord() {
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

// n below 1 becomes 1. Example: DisplayCount 10, n 4, first_ 8: first_ becomes min(8, 6) = 6; with
// the cursor at 3, then 3 < 6 moves first_ to 3. With first_ 0 and cursor 5, then 5 >= 4 gives
// first_ = 2, so the cursor is the window's last row.
void TDataLink::SetBufferCount(int n) {
    if (n < 1) n = 1;
    bufferCount_ = n;
    if (!active_) return;
    // The window keeps its top row where it can and fills up with records above it when there
    // are not enough below.
    TDataSet* ds = DataSet();
    first_ = std::max(0, std::min(first_, ds->DisplayCount() - n));
    int c = ds->cursor_;
    if (c >= 0) {
        if (c >= first_ + n) first_ = c - n + 1;
        if (c < first_) first_ = c;
    }
}

// Rows actually filled in the window. Example: DisplayCount 10, first_ 8, bufferCount_ 4 gives
// clamp(2, 0, 4) = 2.
int TDataLink::RecordCount() const {
    if (!active_) return 0;
    int d = DataSet()->DisplayCount();
    return std::clamp(d - first_, 0, bufferCount_);
}

// The dataset's read position relative to the window top; SetActiveRecord maps back the same way.
int TDataLink::ActiveRecord() const {
    if (!active_) return 0;
    return DataSet()->ReadPos() - first_;
}

void TDataLink::SetActiveRecord(int row) {
    if (!active_) return;
    DataSet()->SetReadPos(first_ + row);
}

int TDataLink::MoveBy(int distance) {
    TDataSet* ds = DataSet();
    return ds ? ds->MoveBy(distance) : 0;
}

// deUpdateState is handled even while inactive; all other events need an active link.
void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deUpdateState) {
        updateState();
        return;
    }
    if (!active_) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(static_cast<int>(info)); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    // The info word holds the address of a TField* variable, as set up by TField::FocusControl.
    case deFocusControl: FocusControl(reinterpret_cast<TField**>(info)); break;
    default: break;
    }
}

// Active means any state other than dsInactive. Editing further needs dsEdit, dsInsert or dsSetKey
// and a link that is not read-only. Both setters only signal real changes.
void TDataLink::updateState() {
    TDataSetState st = dataSource_ ? dataSource_->State() : dsInactive;
    bool a = st != dsInactive;
    if (a != active_) setActive(a);
    setEditing(a && (st == dsEdit || st == dsInsert || st == dsSetKey) && !readOnly_);
}

// The window is placed before ActiveChanged, so an override already sees first_ and the dataset's
// window.
void TDataLink::setActive(bool a) {
    active_ = a;
    if (a) resetWindow();
    ActiveChanged();
}

void TDataLink::setEditing(bool e) {
    if (e == editing_) return;
    editing_ = e;
    EditingChanged();
}

// scrolled_ is zeroed again after placeWindow, so the newly placed window reports no scroll
// whatever placement left in it.
void TDataLink::resetWindow() {
    TDataSet* ds = DataSet();
    first_ = 0;
    scrolled_ = 0;
    if (ds) ds->placeWindow(this, TDataSet::WindowMode::Center, ds->cursor_);
    scrolled_ = 0;
}
