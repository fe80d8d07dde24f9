// What the script host needs of its surroundings besides the engine services: the engine's
// message queue, the fading error tip, the engine log and the engine clock. The engine
// implements it over its scene and system queue; the tools and tests use a recording fake.
#pragma once

#include <cstdint>
#include <string>

class IScriptMessenger
{
public:
    virtual ~IScriptMessenger() = default;
    // System message 88 (no target): the text shown as a fading tip; the engine owns its copy.
    virtual void PostErrorTip(const std::string& text) = 0;
    // A one-shot engine timer: after periodMs the message (131) with the run id reaches the
    // host's own control (OnMessage).
    virtual void PostAfterPeriod(uint32_t periodMs, uint32_t messageId, uint32_t runId) = 0;
    // The message (132) with the run id to the host's own control on the next drain (mode 1).
    virtual void PostToHost(uint32_t messageId, uint32_t runId) = 0;
    // One line of the engine log.
    virtual void Log(const std::string& text) = 0;
    // The engine clock's last value in milliseconds.
    virtual uint32_t EngineClock() = 0;
};
