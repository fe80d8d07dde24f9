// CRC-32 through zlib's table-driven crc32, which computes exactly the frame's check value.
#include "comm/FrameCrc.h"

#include <zlib.h>

void Crc32BuildTable()
{
    (void)get_crc_table();
}

uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t n)
{
    if (!bytes || n == 0)
        return crc;
    return uint32_t(crc32_z(crc, static_cast<const Bytef*>(bytes), n));
}

uint32_t Crc32Compute(const void* bytes, size_t n)
{
    if (!bytes || n == 0)
        return 0;
    return Crc32Update(0, bytes, n);
}
