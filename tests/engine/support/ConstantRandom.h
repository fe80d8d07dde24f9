// A random source for tests that gives the same value every time the engine draws one.
#pragma once

#include "platform/Random.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

class CConstantRandom : public platform::IRandomSource
{
public:
    explicit CConstantRandom(uint32_t value) : m_Value(value) {}
    bool Fill(void* destination, size_t n) override
    {
        auto* bytes = static_cast<uint8_t*>(destination);
        for (size_t i = 0; i < n; i += sizeof m_Value)
            std::memcpy(bytes + i, &m_Value, std::min(sizeof m_Value, n - i));
        return true;
    }

private:
    uint32_t m_Value;
};
