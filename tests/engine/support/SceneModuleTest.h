// A scene with one engine module on a stopped clock, for tests of the Apply scheduler and the
// stock actions: 320x240 at 32 bits, a frame every 10 ms, the engine's log silenced.
#pragma once

#include "engine/core/EngineClock.h"
#include "engine/core/EngineLog.h"
#include "engine/scene/EngineModule.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Screen.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

class CSceneModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetEngineLogSink([](std::string_view) {});
        m_Scene = std::make_unique<CScene>();
        ASSERT_TRUE(m_Scene->GetScreen().InitBuffers(32, 320, 240));
        m_Scene->SetFrameInterval(10);
        m_Module = static_cast<CEngineModule*>(m_Scene->AddModule(std::make_unique<CEngineModule>()));
        m_Module->SetScene(m_Scene.get());
        GetEngineTimeMs();
    }
    void TearDown() override
    {
        m_Scene.reset();
        SetEngineLogSink(nullptr);
    }

    platform::FakeClock m_Clock{5000};
    platform::ScopedClock m_ScopedClock{m_Clock};
    std::unique_ptr<CScene> m_Scene;
    CEngineModule* m_Module = nullptr;
};
