// The environment every test program gets from the test run: no window system and no sound
// device are needed, whichever machine runs the suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

TEST(TestEnvironment, HeadlessAndSilent_BothVariablesReachTheTest)
{
    EXPECT_EQ(Variable("QT_QPA_PLATFORM"), "offscreen");
    EXPECT_EQ(Variable("SDL_AUDIODRIVER"), "dummy");
}

}  // namespace
