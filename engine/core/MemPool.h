// A chain of equally sized, zero-filled memory blocks, freed only as a whole chain.
#pragma once

#include <cstdint>
#include <memory>

// One block: a header (area size, first free chunk, next block) and its area. At creation the
// area holds one free chunk whose two 32-bit header words are its free byte count (area - 8) and
// the next free chunk (none).
struct MemBlock
{
    int32_t areaSize = 0;
    uint8_t* firstFree = nullptr;  // into area
    std::unique_ptr<MemBlock> next;
    std::unique_ptr<uint8_t[]> area;
};

class CMemPool
{
public:
    CMemPool() = default;
    ~CMemPool();
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    // Block size = (elementSize + 8) x elementsPerBlock; creates the first block. False (logged)
    // for sizes that are not positive or do not fit in 32 bits.
    bool Init(int elementSize, int elementsPerBlock);
    // A new unlinked block of size area bytes; -1 means the pool's block size. Null for a size
    // below 8 or when memory runs out.
    std::unique_ptr<MemBlock> NewBlock(int size = -1) const;
    // Frees a block and every block after it.
    static void FreeChain(std::unique_ptr<MemBlock>& block);
    void FreeAll();

    int32_t BlockSize() const { return m_BlockSize; }
    MemBlock* FirstBlock() const { return m_FirstBlock.get(); }
    // Links a block at the end of the chain; the caller decides when a chain grows.
    void AppendBlock(std::unique_ptr<MemBlock> block);

private:
    int32_t m_BlockSize = 0;
    std::unique_ptr<MemBlock> m_FirstBlock;
};
