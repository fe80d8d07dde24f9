// CDataBuffer: growth in 1024-byte steps, front removal by moving the rest down.
#include "comm/DataBuffer.h"

#include <climits>
#include <cstdint>
#include <cstring>

// Keeps a run of bytes at the start of one owned block, for adding at either end and taking from
// the front. Reserve and the growing path of Prepend replace the block, so pointers from PtrAt do
// not survive growth. Sources may lie inside the buffer itself, and OffsetOfOwnBytes detects that
// before anything moves. Sizes are int, and sums are checked against INT_MAX before they are
// formed.
CDataBuffer::CDataBuffer(CDataBuffer&& other) noexcept
    : m_storage(std::move(other.m_storage)), m_size(other.m_size), m_capacity(other.m_capacity)
{
    other.m_size = 0;
    other.m_capacity = 0;
}

CDataBuffer& CDataBuffer::operator=(CDataBuffer&& other) noexcept
{
    // Without this test, moving a buffer onto itself would set its own size and capacity to 0.
    if (this != &other) {
        m_storage = std::move(other.m_storage);
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    return *this;
}

// Keeps a larger block for reuse and makes sure of at least one step if memory allows; the size
// becomes 0 either way.
void CDataBuffer::Clear()
{
    if (m_capacity < kGrowStep)
        Reserve(kGrowStep);
    m_size = 0;
}

// Never shrinks. 1025 bytes round up to 2048, and a failed allocation leaves the old block and its
// data in place.
bool CDataBuffer::Reserve(int n)
{
    if (n <= m_capacity)
        return true;
    // Round up to the step without overflowing int.
    if (n > INT_MAX - (kGrowStep - 1))
        return false;
    int capacity = (n + kGrowStep - 1) / kGrowStep * kGrowStep;
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[size_t(capacity)]);
    if (!storage)
        return false;
    if (m_size > 0)
        std::memcpy(storage.get(), m_storage.get(), size_t(m_size));
    m_storage = std::move(storage);
    m_capacity = capacity;
    return true;
}

// Tests against the capacity, not the size, so callers must also check that n bytes of data follow
// the offset. With size 10 and offset 12, m_size - own is -2 and each positive n is refused.
int CDataBuffer::OffsetOfOwnBytes(const void* bytes) const
{
    if (!m_storage)
        return -1;
    // Compared as integers, because ordering pointers to unrelated objects is not defined by the
    // language.
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    const auto start = reinterpret_cast<std::uintptr_t>(m_storage.get());
    if (address < start || address - start >= std::uintptr_t(m_capacity))
        return -1;
    return int(address - start);
}

int CDataBuffer::Append(const void* bytes, int n)
{
    if (n <= 0 || !bytes || n > INT_MAX - m_size)
        return 0;
    // A part of our own data is found again by its offset: growing moves the storage.
    const int own = OffsetOfOwnBytes(bytes);
    if (own >= 0 && n > m_size - own)
        return 0;  // only bytes that are there can be copied
    if (!Reserve(m_size + n))
        return 0;
    // Worked out after Reserve, since the old address may point into a freed block.
    const uint8_t* source = own >= 0 ? m_storage.get() + own : static_cast<const uint8_t*>(bytes);
    std::memmove(m_storage.get() + m_size, source, size_t(n));
    m_size += n;
    return n;
}

int CDataBuffer::Append(std::span<const uint8_t> bytes)
{
    if (bytes.size() > size_t(INT_MAX))
        return 0;
    return Append(bytes.data(), int(bytes.size()));
}

// Returns n, or 0 with the buffer unchanged.
int CDataBuffer::Prepend(const void* bytes, int n)
{
    if (n <= 0 || !bytes || n > INT_MAX - m_size)
        return 0;
    // The source may lie inside our own storage; keep a copy across the reallocation.
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    std::unique_ptr<uint8_t[]> copy;
    if (const int own = OffsetOfOwnBytes(bytes); own >= 0) {
        if (n > m_size - own)
            return 0;  // only bytes that are there can be copied
        // Needed even without growth: moving the data up by n would overwrite the source before it
        // is read.
        copy.reset(new (std::nothrow) uint8_t[size_t(n)]);
        if (!copy)
            return 0;
        std::memcpy(copy.get(), source, size_t(n));
        source = copy.get();
    }
    int needed = m_size + n;
    if (needed > m_capacity) {
        // Growing anyway: copy the data once into place behind the new front bytes.
        if (needed > INT_MAX - (kGrowStep - 1))
            return 0;
        int capacity = (needed + kGrowStep - 1) / kGrowStep * kGrowStep;
        std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[size_t(capacity)]);
        if (!storage)
            return 0;
        std::memcpy(storage.get(), source, size_t(n));
        if (m_size > 0)
            std::memcpy(storage.get() + n, m_storage.get(), size_t(m_size));
        m_storage = std::move(storage);
        m_capacity = capacity;
        m_size = needed;
        return n;
    }
    // The old data must move up before the new bytes overwrite the front; the ranges may overlap,
    // hence memmove.
    if (m_size > 0)
        std::memmove(m_storage.get() + n, m_storage.get(), size_t(m_size));
    std::memcpy(m_storage.get(), source, size_t(n));
    m_size += n;
    return n;
}

// With capacity 1024 and size 10, asking for 100 takes 10, while asking for 2000 takes nothing. A
// null destination still removes the bytes.
int CDataBuffer::Read(void* destination, int n)
{
    if (n < 0 || n > m_capacity)
        return 0;
    int count = n < m_size ? n : m_size;
    if (count > 0 && destination)
        std::memcpy(destination, m_storage.get(), size_t(count));
    return Consume(count);
}

int CDataBuffer::Consume(int n)
{
    if (n < 0 || n > m_capacity)
        return 0;
    int count = n < m_size ? n : m_size;
    if (count <= 0)
        return 0;
    // Each removal moves all remaining bytes down, so many small reads from a large buffer are
    // costly.
    if (count < m_size)
        std::memmove(m_storage.get(), m_storage.get() + count, size_t(m_size - count));
    m_size -= count;
    return count;
}

uint8_t* CDataBuffer::PtrAt(int offset)
{
    // The limit is the capacity, so the pointer may lie past the data; at offset == m_capacity it
    // must not be read or written.
    if (!m_storage || offset < 0 || offset > m_capacity)
        return nullptr;
    return m_storage.get() + offset;
}

const uint8_t* CDataBuffer::PtrAt(int offset) const
{
    if (!m_storage || offset < 0 || offset > m_capacity)
        return nullptr;
    return m_storage.get() + offset;
}

bool CDataBuffer::Assign(const void* bytes, int n)
{
    if (n < 0)
        return false;
    if (n == 0) {
        m_size = 0;
        return true;
    }
    if (const int own = OffsetOfOwnBytes(bytes); own >= 0) {
        // A part of our own data: only bytes that are there may be moved to the front.
        if (n > m_size - own)
            return false;
        std::memmove(m_storage.get(), bytes, size_t(n));
        m_size = n;
        return true;
    }
    // Emptied first so that Append writes at the front; if Append then fails, the old content is
    // already gone.
    m_size = 0;
    return Append(bytes, n) == n;
}

// Only shortens; a negative or larger n is ignored.
void CDataBuffer::Truncate(int n)
{
    if (n >= 0 && n < m_size)
        m_size = n;
}

bool CDataBuffer::Resize(int n)
{
    if (n < 0 || !Reserve(n))
        return false;
    // Bytes past the old size may be uninitialised or left from earlier data, so they are zeroed
    // before they count as content.
    if (n > m_size)
        std::memset(m_storage.get() + m_size, 0, size_t(n - m_size));
    m_size = n;
    return true;
}
