// Base64 encoding and decoding.
#include "comm/Base64Codec.h"

namespace {
// Converts between bytes and Base64 text, with the alphabet string serving encoding directly and
// decoding through a 256-entry table built on first use. DecodeBytes and EncodeToString do the
// work; the other two calls wrap them and copy the result into the other container type.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void CBase64Codec::InitDecodeTable()
{
    for (int i = 0; i < 256; ++i)
        m_decode[i] = kInvalid;
    // Runs after the fill with kInvalid, which it overwrites; values 0 to 63 cannot clash with the
    // two marks 254 and 255.
    for (int i = 0; i < 64; ++i)
        m_decode[static_cast<unsigned char>(kAlphabet[i])] = uint8_t(i);
    for (unsigned char c : {'\r', '\n', '\t', ' '})
        m_decode[c] = kSkip;
    m_tableReady = true;
}

bool CBase64Codec::DecodeBytes(std::string_view text, std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_tableReady)
        InitDecodeTable();
    // bits holds the count bits not yet written out, fewer than 8 between characters. For "TWE=",
    // T and W give 12 bits, so 0x4D goes out and 4 stay; E makes 10, so 0x61 goes out and 2 zero
    // bits are dropped.
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        if (c == '=')
            break;
        uint8_t value = m_decode[c];
        if (value == kSkip)
            continue;
        if (value == kInvalid) {
            out.clear();
            return false;
        }
        bits = (bits << 6) | value;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    return true;
}

bool CBase64Codec::DecodeString(std::string_view text, std::string& out)
{
    // Decoding into a separate vector leaves out untouched until text has been read.
    std::vector<uint8_t> bytes;
    bool ok = DecodeBytes(text, bytes);
    out.assign(bytes.begin(), bytes.end());
    return ok;
}

bool CBase64Codec::EncodeToString(std::span<const uint8_t> bytes, std::string& out)
{
    out.clear();
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        // group has 24 bits, so the top index needs no mask.
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    size_t left = bytes.size() - i;
    // One byte 0x4D becomes the 6-bit values 19 and 16, giving "TQ==".
    if (left == 1) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += "==";
    } else if (left == 2) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += '=';
    }
    return true;
}

bool CBase64Codec::EncodeToBytes(std::span<const uint8_t> bytes, std::vector<uint8_t>& out)
{
    std::string text;
    bool ok = EncodeToString(bytes, text);
    out.assign(text.begin(), text.end());
    return ok;
}
