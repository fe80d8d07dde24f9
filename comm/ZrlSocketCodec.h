// The socket's use of the codec stages: one call per direction over a whole buffer.
#pragma once

#include "comm/DataBuffer.h"

#include <cstdint>
#include <span>

constexpr int kZrlCodecSend = 1;
constexpr int kZrlCodecReceive = 2;

// Encodes (send) or decodes (receive) the buffer in place. False when a stage fails.
bool ZrlCodecTransform(CDataBuffer& buffer, int direction, std::span<const uint8_t> key, int keyBits, int cipherFlags,
                       int compressFlags);
