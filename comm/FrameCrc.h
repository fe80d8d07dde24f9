// CRC-32 of ISO-HDLC / IEEE 802.3 (reflected 0xEDB88320, initial and final value inverted),
// which every frame may carry over its whole length.
#pragma once

#include <cstddef>
#include <cstdint>

// The standard table is fixed; kept for callers that prepare it before the first use.
void Crc32BuildTable();
// Continues a CRC over more bytes; start with 0.
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t n);
// CRC of a buffer; 0 for no buffer or length 0.
uint32_t Crc32Compute(const void* bytes, size_t n);
