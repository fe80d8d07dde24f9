// The command ids the table posts to itself through its buttons, cards, seats and delayed commands.
// A card travels as the int32_t id of its control, the continue record as a std::vector<uint8_t>
// copy, a steal option as its int32_t index in the table's steal options, and a key or a drag as
// the input manager's InputState.
#pragma once

#include <cstdint>

enum CardTableCommand : int32_t
{
    // The three ranges OnCommand hands to the button, deal and flow dispatchers.
    CMD_FIRST_BUTTON = 210001,
    CMD_LAST_BUTTON = 210019,
    CMD_FIRST_DEAL = 210020,
    CMD_LAST_DEAL = 210032,
    CMD_FIRST_FLOW = 210033,
    CMD_LAST_FLOW = 210058,

    CMD_START = 210002,
    CMD_ASK_LOOK_CARD = 210003,
    CMD_PASS = 210004,
    CMD_CHI = 210005,
    CMD_PENG = 210006,
    CMD_GANG = 210007,
    CMD_GANG_EXPOSED = 210008,
    CMD_CONFIRM_STEAL = 210009,
    CMD_HU = 210010,
    CMD_PIAO = 210011,
    CMD_NO_PIAO = 210012,
    CMD_BAO = 210013,
    CMD_SORT = 210014,
    CMD_RANDOM_MUSIC = 210015,
    CMD_AUTO_PLAY = 210016,
    CMD_KEY_DOWN = 210017,
    CMD_SCREENSHOT = 210018,
    // One dealt card (data: the card); the deal posts the first id, all three are accepted.
    CMD_DEAL_STEP = 210021,
    CMD_DEAL_STEP_LAST = 210023,
    CMD_UPDATE_CURSOR = 210025,
    CMD_RESULT_BOX_DRAG = 210026,
    CMD_KING_EXPOSED = 210030,
    CMD_AFTER_DRAW = 210031,
    CMD_MUSIC = 210034,
    CMD_DEAL_DONE = 210035,
    // The banker's extra card: taken from the pile and moved (210037), turned up for the
    // banker (210036), the hand sorted and the first phase entered (210038).
    CMD_BANKER_CARD_REVEAL = 210036,
    CMD_BANKER_CARD_STEP = 210037,
    CMD_BANKER_CARD_DONE = 210038,
    CMD_BANKER_CHOSEN = 210039,
    CMD_CARD_CLICKED = 210040,
    CMD_AUTO_PLAY_CARD = 210041,
    CMD_DEFAULT_ACTION = 210042,
    CMD_CLAIM_TIMEOUT = 210043,
    CMD_CHI_PARTNER = 210044,
    CMD_BAO_CARD = 210045,
    CMD_GANG_ALT = 210046,
    CMD_STEAL_OPTION_ON = 210047,
    CMD_STEAL_OPTION_OFF = 210048,
    CMD_SHOW_RESULT = 210049,
    CMD_START_DELAYED = 210050,
    CMD_PRESENCE_CHECK = 210051,
    CMD_ONLINE_LIST = 210052,
    CMD_BRING_TO_FRONT = 210053,
    CMD_SHOW_ALL_HANDS = 210055,
    CMD_HIDE_RESULT = 210056,
    CMD_CONTINUE = 210057,
};
