// The process's one audio backend.
#include "engine/sound/AudioBackend.h"

#include "engine/sound/SdlAudioBackend.h"

namespace {

// Holds the process's backend in one function-local static that AudioBackend fills on demand.
std::unique_ptr<CAudioBackend>& Installed()
{
    static std::unique_ptr<CAudioBackend> backend;
    return backend;
}

}  // namespace

CAudioBackend& AudioBackend()
{
    std::unique_ptr<CAudioBackend>& backend = Installed();
    if (!backend)
        backend = std::make_unique<CSdlAudioBackend>();
    return *backend;
}

// Destroys the previous backend, so a reference from AudioBackend must not outlive this call.
void SetAudioBackend(std::unique_ptr<CAudioBackend> backend) { Installed() = std::move(backend); }
