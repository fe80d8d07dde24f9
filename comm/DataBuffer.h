// The growable byte buffer that carries every message through framing and the codec.
// The data always starts at the beginning of the storage; consuming bytes moves the rest
// down. Capacity grows in whole steps of 1024 bytes and never shrinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

class CDataBuffer
{
public:
    static constexpr int kGrowStep = 1024;

    CDataBuffer() = default;
    CDataBuffer(CDataBuffer&& other) noexcept;
    CDataBuffer& operator=(CDataBuffer&& other) noexcept;
    CDataBuffer(const CDataBuffer&) = delete;
    CDataBuffer& operator=(const CDataBuffer&) = delete;
    ~CDataBuffer() = default;

    // Empties the data; a buffer that never allocated gets its first 1024 bytes here.
    void Clear();
    int Size() const { return m_size; }
    int Capacity() const { return m_capacity; }
    bool Empty() const { return m_size == 0; }

    // Copies n bytes after the data; returns n (0 when n is not positive or the buffer cannot grow).
    // The bytes may be a part of the data itself (not reaching past its end).
    int Append(const void* bytes, int n);
    int Append(std::span<const uint8_t> bytes);
    // Moves the data up by n and copies the bytes in front; returns n.
    int Prepend(const void* bytes, int n);
    // n above the capacity: 0 and nothing copied (the rule the framing relies on); otherwise
    // copies min(n, size) bytes from the front, removes them and returns their number.
    int Read(void* destination, int n);
    // As Read without copying.
    int Consume(int n);
    // Address of the byte at offset from the start; null when offset lies outside the storage.
    uint8_t* PtrAt(int offset);
    const uint8_t* PtrAt(int offset) const;
    // Grows to the next multiple of 1024 not below n, keeping the data; false when that is
    // beyond what the buffer can hold.
    bool Reserve(int n);

    // Our additions for callers that read the data as a whole.
    const uint8_t* Data() const { return m_storage.get(); }
    uint8_t* Data() { return m_storage.get(); }
    std::span<const uint8_t> Bytes() const { return {m_storage.get(), size_t(m_size)}; }
    std::string_view View() const { return {reinterpret_cast<const char*>(m_storage.get()), size_t(m_size)}; }
    // Replaces the data with the given bytes.
    bool Assign(const void* bytes, int n);
    // Cuts the data to n bytes when it holds more.
    void Truncate(int n);
    // Sets the data's length to n, growing as needed; added bytes are zero.
    bool Resize(int n);

private:
    // Offset of bytes that lie inside the storage, or -1.
    int OffsetOfOwnBytes(const void* bytes) const;

    std::unique_ptr<uint8_t[]> m_storage;
    int m_size = 0;
    int m_capacity = 0;
};
