// Hostile proxy answers through the answer checks, fed as the connector feeds them.
#include "comm/ProxyProtocol.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    uint8_t selector = data[0];
    std::span<const uint8_t> answer(data + 1, size - 1);
    switch (selector % 5) {
    case 0:
        ParseSocks4Answer(answer);
        break;
    case 1:
        ParseSocks5MethodAnswer(answer, selector & 0x10);
        break;
    case 2:
        ParseSocks5LogonAnswer(answer);
        break;
    case 3: {
        // Grow the answer the way the connector collects it: up to what the last check asked for.
        size_t have = 0;
        for (;;) {
            ProxyStep step = ParseSocks5ConnectAnswer(answer.first(have));
            if (step.kind != ProxyStep::NeedMore || step.total > answer.size() || step.total <= have)
                break;
            have = step.total;
        }
        break;
    }
    default: {
        std::string_view text(reinterpret_cast<const char*>(answer.data()), answer.size());
        for (size_t n = 1; n <= text.size(); ++n) {
            if (ParseHttpAnswer(text.substr(0, n)).kind != ProxyStep::NeedMore)
                break;
        }
        break;
    }
    }
    return 0;
}
