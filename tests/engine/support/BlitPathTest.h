// Tests run once on each of the blit kernels' paths: each case switches the engine to its path
// (skipped where the processor lacks it) and back to the best one afterwards.
#pragma once

#include "engine/blit/BlitRows.h"

#include <gtest/gtest.h>

#include <string>

class CBlitPathTest : public testing::TestWithParam<BlitPath>
{
protected:
    void SetUp() override
    {
        if (!BlitPathAvailable(GetParam()))
            GTEST_SKIP() << "the processor lacks this path";
        SetActiveBlitPath(GetParam());
    }
    void TearDown() override { SetActiveBlitPath(BlitPath::kBest); }
};

// The case name of a path, for INSTANTIATE_TEST_SUITE_P.
inline std::string BlitPathName(const testing::TestParamInfo<BlitPath>& info)
{
    switch (info.param) {
    case BlitPath::kScalar:
        return "Scalar";
    case BlitPath::kSse2:
        return "Sse2";
    case BlitPath::kAvx2:
        return "Avx2";
    case BlitPath::kBest:
        break;
    }
    return "Best";
}
