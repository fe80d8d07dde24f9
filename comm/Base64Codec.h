// Base64 of the standard alphabet, without line breaks; the HTTP proxy's Basic credentials.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CBase64Codec
{
public:
    CBase64Codec() = default;
    virtual void InitDecodeTable();
    virtual ~CBase64Codec() = default;
    // Skip carriage return, line feed, tab and space; stop at '='; any other character outside
    // the alphabet fails with an empty result.
    virtual bool DecodeString(std::string_view text, std::string& out);
    virtual bool DecodeBytes(std::string_view text, std::vector<uint8_t>& out);
    // 3 bytes give 4 characters; a final 1 or 2 bytes are padded with "==" or "=".
    virtual bool EncodeToString(std::span<const uint8_t> bytes, std::string& out);
    virtual bool EncodeToBytes(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);

    bool EncodeToString(std::string_view bytes, std::string& out)
    {
        return EncodeToString(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out);
    }

private:
    static constexpr uint8_t kSkip = 254;
    static constexpr uint8_t kInvalid = 255;
    uint8_t m_decode[256] = {};
    bool m_tableReady = false;
};
