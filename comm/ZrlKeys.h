// Documented test keys: the defaults of the program's session-key and lobby-data-key
// settings, and the keys our test server and test lobby use (tools/peer/stages.py holds the
// same bytes). A real deployment sets its own keys; the library only ever takes a key as a
// parameter and never writes one to the log.
#pragma once

#include <array>
#include <cstdint>

// "ZrlTestSessKey01"
inline constexpr std::array<uint8_t, 16> kZrlTestSessionKey = {'Z', 'r', 'l', 'T', 'e', 's', 't', 'S',
                                                               'e', 's', 's', 'K', 'e', 'y', '0', '1'};
// "ZrlTestLobbyKey1"
inline constexpr std::array<uint8_t, 16> kZrlTestLobbyKey = {'Z', 'r', 'l', 'T', 'e', 's', 't', 'L',
                                                             'o', 'b', 'b', 'y', 'K', 'e', 'y', '1'};
