// The server's reply codes, the codes the session sets itself, and their fixed texts.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t RC_OK = 10;
constexpr int32_t RC_NOT_FOUND = 1000;
constexpr int32_t RC_ALREADY_EXISTS = 1001;
constexpr int32_t RC_REQUEST_FAILED = 1010;
constexpr int32_t RC_TIMEOUT = 1030;
constexpr int32_t RC_NOT_CONNECTED = 1031;
constexpr int32_t RC_UNSUPPORTED = 10000;
constexpr int32_t RC_ENTER_OK = 200500;
constexpr int32_t RC_AUTH_FAILED = 210008;
constexpr int32_t RC_GAME_NOT_READY = 210010;
constexpr int32_t RC_NO_LOOKER_SEAT = 210020;
constexpr int32_t RC_GAME_RUNNING = 210030;
constexpr int32_t RC_ENTER_FAILED = 210060;
constexpr int32_t RC_ENTER_FAILED_2 = 210070;

// Sets text to the code's fixed text (empty for the codes that carry none) and returns true;
// for a code it does not know, leaves text as it was and returns false.
bool LookUpReplyText(int32_t code, std::string& text);

// The text of a request that could not be sent (it has no code of its own).
const std::string& SendFailedText();
