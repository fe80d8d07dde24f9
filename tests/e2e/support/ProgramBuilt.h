// A program (or its folder) the build has not made: a developer who builds part of the tree
// sees the test skipped; in CI (CI=true), where every program is built, the test fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace e2e_support {

inline bool InContinuousIntegration()
{
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

// True when built; otherwise the test is skipped (failed in CI) and the caller returns. Also for
// SetUp: the failure is fatal and the skip is recorded, so the test's body does not run.
inline bool ProgramBuilt(bool built, const std::string& what)
{
    if (built)
        return true;
    if (InContinuousIntegration())
        [&] { FAIL() << what << " is not built, and in CI every program is"; }();
    else
        [&] { GTEST_SKIP() << what << " is not built"; }();
    return false;
}

}  // namespace e2e_support
