// Packed records, their builder, and the field type tables.
#include "data/DB.h"

#include <cstdint>
#include <cstring>
#include <new>

TRecordPtr& TRecordPtr::operator=(const TRecordPtr& o) noexcept {
    if (p_ != o.p_) {
        TRecordData* old = p_;
        p_ = o.p_;
        retain();
        if (old) {
            TRecordPtr tmp;
            tmp.p_ = old;  // released by tmp's destructor
        }
    }
    return *this;
}

TRecordPtr& TRecordPtr::operator=(TRecordPtr&& o) noexcept {
    if (this != &o) {
        release();
        p_ = o.p_;
        o.p_ = nullptr;
    }
    return *this;
}

void TRecordPtr::retain() noexcept {
    if (p_) p_->refs_.fetch_add(1, std::memory_order_relaxed);
}

void TRecordPtr::release() noexcept {
    // A holder that is the only one needs no atomic decrement: nobody else can take the record now.
    if (p_ && (p_->refs_.load(std::memory_order_acquire) == 1 || p_->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)) {
        if (p_->inBlock_) {
            TRecordArena::releaseRecord(p_);
        } else {
            p_->~TRecordData();
            ::operator delete(static_cast<void*>(p_));
        }
    }
    p_ = nullptr;
}

// ---- record blocks ---------------------------------------------------------------------------
// Blocks are aligned to their size, so a record finds its block's header from its own address.
// The header counts the block's live records, plus one while the arena still fills the block.
struct TRecordArena::Block {
    std::atomic<std::uint32_t> refs{1};
};

namespace {
// Small enough that the allocator serves a block from its heap (and a freed block to the next fetch)
// rather than mapping fresh pages from the system each time.
constexpr std::size_t kBlockSize = std::size_t{1} << 15;
constexpr std::size_t kBlockHeader = 16;  // keeps the records 8-byte aligned
// Records larger than this get a heap block of their own: a block holds at least four.
constexpr std::size_t kLargestInBlock = (kBlockSize - kBlockHeader) / 4;
// While the arena fills a block, the block's count holds this many in advance for the records still
// to be placed, so that placing one costs no atomic operation: leaving the block gives back what was
// not used. More than a block can ever hold, so the count cannot reach zero while the arena is there.
constexpr std::uint32_t kAdvance = static_cast<std::uint32_t>(kBlockSize);

void freeBlock(void* b) noexcept { ::operator delete(b, std::align_val_t{kBlockSize}); }
}  // namespace

TRecordArena::~TRecordArena() { leaveBlock(); }

void TRecordArena::leaveBlock() noexcept {
    if (!block_) return;
    const std::uint32_t unused = 1 + kAdvance - placed_;
    if (block_->refs.fetch_sub(unused, std::memory_order_acq_rel) == unused) {
        block_->~Block();
        freeBlock(block_);
    }
    block_ = nullptr;
}

void* TRecordArena::allocate(std::size_t size) {
    size = (size + 7) & ~std::size_t{7};
    if (size > kLargestInBlock) return nullptr;
    if (!block_ || used_ + size > kBlockSize) {
        void* mem = ::operator new(kBlockSize, std::align_val_t{kBlockSize});
        // The full block is left to its records.
        leaveBlock();
        block_ = new (mem) Block();
        block_->refs.store(1 + kAdvance, std::memory_order_relaxed);
        used_ = kBlockHeader;
        placed_ = 0;
    }
    void* at = reinterpret_cast<char*>(block_) + used_;
    used_ += size;
    ++placed_;
    return at;
}

void TRecordArena::releaseRecord(TRecordData* rec) noexcept {
    auto* b = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(rec) & ~(kBlockSize - 1));
    rec->~TRecordData();
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        b->~Block();
        freeBlock(b);
    }
}

// ---- record writer ---------------------------------------------------------------------------
TRecordData* TRecordWriter::place(TRecordArena* arena, std::size_t n, std::size_t varBytes) {
    const std::size_t size = sizeof(TRecordData) + n * sizeof(TRecordData::Slot) + n + varBytes;
    void* mem = arena ? arena->allocate(size) : nullptr;
    const bool inBlock = mem != nullptr;
    if (!mem) mem = ::operator new(size);
    auto* rec = new (mem) TRecordData();
    rec->count_ = static_cast<std::uint32_t>(n);
    rec->inBlock_ = inBlock ? 1 : 0;
    // Nobody else can see the record yet: its first holder's count needs no atomic operation.
    rec->refs_.store(1, std::memory_order_relaxed);
    return rec;
}

void TRecordWriter::SetBytes(int i, std::string_view v) noexcept {
    tags_[i] = skBytes + 1;
    if (!v.empty()) std::memcpy(var_ + varUsed_, v.data(), v.size());
    slots_[i].span.offset = varUsed_;
    slots_[i].span.length = static_cast<std::uint32_t>(v.size());
    varUsed_ += static_cast<std::uint32_t>(v.size());
}

TRecordPtr TRecordWriter::Finish() noexcept {
    TRecordData* r = rec_;
    rec_ = nullptr;
    return TRecordPtr(r, TRecordPtr::Adopt{});
}

bool TRecordData::SameValues(const TRecordData& o) const noexcept {
    if (count_ != o.count_) return false;
    for (int i = 0; i < static_cast<int>(count_); ++i) {
        if (tags()[i] != o.tags()[i]) return false;
        switch (tags()[i]) {
        case 0: break;
        case skBytes + 1:
            if (Bytes(i) != o.Bytes(i)) return false;
            break;
        case skFloat + 1:
            if (Float(i) != o.Float(i)) return false;
            break;
        default:
            if (Int(i) != o.Int(i)) return false;
        }
    }
    return true;
}

void TRecordBuilder::Reset(int fieldCount) {
    slots_.assign(static_cast<std::size_t>(fieldCount), Slot{0});
    tags_.assign(static_cast<std::size_t>(fieldCount), 0);
    if (bytes_.size() > static_cast<std::size_t>(fieldCount)) bytes_.resize(static_cast<std::size_t>(fieldCount));
}

void TRecordBuilder::SetBytes(int i, std::string_view v) {
    if (bytes_.size() < tags_.size()) bytes_.resize(tags_.size());
    tags_[i] = skBytes + 1;
    slots_[i].i = 0;
    bytes_[i].assign(v.data(), v.size());
}

std::string_view TRecordBuilder::Bytes(int i) const noexcept {
    if (tags_[i] != skBytes + 1 || static_cast<std::size_t>(i) >= bytes_.size()) return std::string_view();
    return bytes_[i];
}

void TRecordBuilder::Assign(const TRecordData& rec) {
    int n = rec.FieldCount();
    Reset(n);
    for (int i = 0; i < n; ++i) {
        if (rec.IsNull(i)) continue;
        if (rec.Kind(i) == skBytes) {
            SetBytes(i, rec.Bytes(i));
        } else {
            tags_[i] = static_cast<unsigned char>(rec.Kind(i) + 1);
            slots_[i].i = rec.Int(i);
        }
    }
}

std::size_t TRecordBuilder::varSize() const noexcept {
    std::size_t size = 0;
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i] == skBytes + 1) size += bytes_[i].size();
    return size;
}

TRecordPtr TRecordBuilder::Build() const { return pack(nullptr); }

TRecordPtr TRecordBuilder::Build(TRecordArena& arena) const { return pack(&arena); }

TRecordPtr TRecordBuilder::pack(TRecordArena* arena) const {
    const std::size_t n = tags_.size();
    TRecordData* r = TRecordWriter::place(arena, n, varSize());
    TRecordData::Slot* slots = r->slots();
    unsigned char* tags = r->tags();
    char* var = r->varData();
    std::uint32_t off = 0;
    for (std::size_t i = 0; i < n; ++i) {
        tags[i] = tags_[i];
        if (tags_[i] == skBytes + 1) {
            const std::string& b = bytes_[i];
            if (!b.empty()) std::memcpy(var + off, b.data(), b.size());
            slots[i].span.offset = off;
            slots[i].span.length = static_cast<std::uint32_t>(b.size());
            off += static_cast<std::uint32_t>(b.size());
        } else {
            slots[i].i = tags_[i] ? slots_[i].i : 0;
        }
    }
    return TRecordPtr(r, TRecordPtr::Adopt{});
}

// ---- type tables -----------------------------------------------------------------------------
bool IsSupportedFieldType(TFieldType t) {
    switch (t) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftMemo:
    case ftFmtMemo:
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes: return true;
    default: return false;
    }
}

TSlotKind SlotKindOf(TFieldType t) {
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBoolean: return skInteger;
    case ftFloat:
    case ftCurrency:
    case ftFMTBcd:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return skFloat;
    case ftBCD: return skCurrency;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes: return skBytes;
    default: DatabaseError("Тип поля не поддерживается: " + FieldTypeName(t));
    }
}

AnsiString FieldTypeName(TFieldType t) {
    static const char* const names[] = {
        "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date",
        "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo",
        "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint", "ADT",
        "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid",
        "TimeStamp", "FMTBcd",
    };
    int i = static_cast<int>(t);
    if (i < 0 || i >= static_cast<int>(sizeof names / sizeof names[0])) return "Unknown";
    return names[i];
}
