// Bounds-checked little-endian views over records from outside (wire frames, files, lobby data).
// A read past the end yields the default (0 or empty) and a false Has(); nothing is ever cast
// from raw bytes to a struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class ByteReader
{
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : m_data(bytes.data()), m_size(bytes.size()) {}
    explicit ByteReader(std::string_view bytes)
        : m_data(reinterpret_cast<const uint8_t*>(bytes.data())), m_size(bytes.size())
    {
    }

    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data; }
    // True when n bytes starting at offset lie inside the view (overflow-safe).
    bool Has(size_t offset, size_t n) const { return offset <= m_size && n <= m_size - offset; }

    uint8_t U8(size_t offset, uint8_t fallback = 0) const { return Has(offset, 1) ? m_data[offset] : fallback; }
    // The bytes of a field are copied out at once and put together from the copy: under the
    // sanitizers every indexed read of the view is a pointer sum checked on its own.
    uint16_t U16(size_t offset, uint16_t fallback = 0) const
    {
        if (!Has(offset, 2))
            return fallback;
        uint8_t b[2];
        std::memcpy(b, m_data + offset, 2);
        return uint16_t(b[0] | (b[1] << 8));
    }
    uint32_t U32(size_t offset, uint32_t fallback = 0) const
    {
        if (!Has(offset, 4))
            return fallback;
        uint8_t b[4];
        std::memcpy(b, m_data + offset, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    uint64_t U64(size_t offset, uint64_t fallback = 0) const
    {
        return Has(offset, 8) ? uint64_t(U32(offset)) | (uint64_t(U32(offset + 4)) << 32) : fallback;
    }
    int16_t I16(size_t offset, int16_t fallback = 0) const { return int16_t(U16(offset, uint16_t(fallback))); }
    int32_t I32(size_t offset, int32_t fallback = 0) const { return int32_t(U32(offset, uint32_t(fallback))); }

    // Checked forms for callers that must tell "absent" from "zero".
    bool ReadU32(size_t offset, uint32_t& out) const
    {
        if (!Has(offset, 4))
            return false;
        out = U32(offset);
        return true;
    }
    bool ReadI32(size_t offset, int32_t& out) const
    {
        uint32_t value = 0;
        if (!ReadU32(offset, value))
            return false;
        out = int32_t(value);
        return true;
    }

    // n bytes at offset, or an empty view when they are not all there.
    std::string_view Bytes(size_t offset, size_t n) const
    {
        return Has(offset, n) ? std::string_view(reinterpret_cast<const char*>(m_data + offset), n) : std::string_view();
    }
    // A NUL-terminated text in a fixed field of fieldSize bytes; stops at the field's end, the
    // view's end or the first NUL, whichever comes first.
    std::string CString(size_t offset, size_t fieldSize) const
    {
        if (offset >= m_size)
            return std::string();
        size_t n = fieldSize < m_size - offset ? fieldSize : m_size - offset;
        const char* start = reinterpret_cast<const char*>(m_data + offset);
        const void* nul = std::memchr(start, 0, n);
        return std::string(start, nul ? size_t(static_cast<const char*>(nul) - start) : n);
    }
    ByteReader Sub(size_t offset, size_t n) const
    {
        if (offset > m_size)
            return ByteReader();
        size_t available = m_size - offset;
        return ByteReader(m_data + offset, n < available ? n : available);
    }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// Writes little-endian fields into a fixed-size record. A write that does not fit is refused
// and leaves the record unchanged.
class ByteWriter
{
public:
    explicit ByteWriter(std::span<uint8_t> bytes) : m_data(bytes.data()), m_size(bytes.size()) {}
    ByteWriter(void* data, size_t size) : m_data(static_cast<uint8_t*>(data)), m_size(data ? size : 0) {}

    size_t Size() const { return m_size; }
    bool Has(size_t offset, size_t n) const { return offset <= m_size && n <= m_size - offset; }

    bool PutU8(size_t offset, uint8_t value)
    {
        if (!Has(offset, 1))
            return false;
        m_data[offset] = value;
        return true;
    }
    bool PutU16(size_t offset, uint16_t value)
    {
        if (!Has(offset, 2))
            return false;
        m_data[offset] = uint8_t(value);
        m_data[offset + 1] = uint8_t(value >> 8);
        return true;
    }
    bool PutU32(size_t offset, uint32_t value)
    {
        if (!Has(offset, 4))
            return false;
        for (int i = 0; i < 4; ++i)
            m_data[offset + size_t(i)] = uint8_t(value >> (8 * i));
        return true;
    }
    bool PutI32(size_t offset, int32_t value) { return PutU32(offset, uint32_t(value)); }
    bool PutBytes(size_t offset, const void* bytes, size_t n)
    {
        if (!Has(offset, n))
            return false;
        if (n)
            std::memcpy(m_data + offset, bytes, n);
        return true;
    }
    // Copies text into a fixed field, cut to fieldSize - 1 bytes and always NUL-terminated;
    // the rest of the field is zero-filled. A cut never splits a GBK double-byte character.
    bool PutCString(size_t offset, std::string_view text, size_t fieldSize)
    {
        if (fieldSize == 0 || !Has(offset, fieldSize))
            return false;
        size_t n = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
        if (n < text.size()) {
            // Step back over a lead byte left without its trail byte.
            size_t i = 0;
            while (i < n) {
                unsigned char c = static_cast<unsigned char>(text[i]);
                size_t width = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
                if (i + width > n)
                    break;
                i += width;
            }
            n = i;
        }
        std::memset(m_data + offset, 0, fieldSize);
        if (n)
            std::memcpy(m_data + offset, text.data(), n);
        return true;
    }

private:
    uint8_t* m_data;
    size_t m_size;
};

}  // namespace platform
