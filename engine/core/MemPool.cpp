// Memory block chain.
#include "engine/core/MemPool.h"

#include "engine/core/EngineLog.h"
#include "platform/ByteView.h"

#include <new>

// Owns a singly linked chain in which each block owns the next. Init fixes the default block size
// and creates the first block; further ones come from NewBlock and join the chain through
// AppendBlock. Freeing goes through FreeChain.
CMemPool::~CMemPool() { FreeAll(); }

bool CMemPool::Init(int elementSize, int elementsPerBlock)
{
    // Widened before the arithmetic so the range check sees the true size: 24 x 100 gives 3200
    // bytes.
    long long size = (static_cast<long long>(elementSize) + 8) * elementsPerBlock;
    if (elementSize < 0 || elementsPerBlock <= 0 || size < 8 || size > 0x7FFFFFFF) {
        WriteLog("CMemPool::Init: bad block size (%d x %d)", elementSize, elementsPerBlock);
        return false;
    }
    // Runs after the checks, so bad arguments leave an existing chain intact; a valid call
    // invalidates pointers into the old blocks.
    FreeAll();
    m_BlockSize = int32_t(size);
    m_FirstBlock = NewBlock(-1);
    return m_FirstBlock != nullptr;
}

std::unique_ptr<MemBlock> CMemPool::NewBlock(int size) const
{
    if (size == -1)
        size = m_BlockSize;
    if (size < 8)
        return nullptr;
    auto block = std::make_unique<MemBlock>();
    block->area.reset(new (std::nothrow) uint8_t[size_t(size)]());
    if (!block->area) {
        WriteLog("CMemPool::NewBlock: out of memory for %d bytes", size);
        return nullptr;
    }
    block->areaSize = size;
    block->firstFree = block->area.get();
    // The free chunk's header: free byte count, then the next free chunk (none, left zero).
    platform::ByteWriter(block->area.get(), size_t(size)).PutU32(0, uint32_t(size - 8));
    return block;
}

void CMemPool::FreeChain(std::unique_ptr<MemBlock>& block)
{
    // Iteratively, so a long chain cannot exhaust the stack through nested destructors.
    std::unique_ptr<MemBlock> current = std::move(block);
    // Each step detaches next before the old block is deleted, so that block's destructor finds no
    // successor.
    while (current)
        current = std::move(current->next);
}

void CMemPool::FreeAll() { FreeChain(m_FirstBlock); }

void CMemPool::AppendBlock(std::unique_ptr<MemBlock> block)
{
    if (!block)
        return;
    // Walks the owning pointers themselves, so an empty chain needs no special case.
    std::unique_ptr<MemBlock>* slot = &m_FirstBlock;
    while (*slot)
        slot = &(*slot)->next;
    *slot = std::move(block);
}
