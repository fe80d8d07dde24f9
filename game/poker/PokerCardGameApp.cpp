// The poker-deck program's application object.
#include "game/poker/PokerCardGameApp.h"

#include "game/poker/PokerProtocol.h"
#include "game/poker/PokerRecords.h"

CPokerCardGameApp::CPokerCardGameApp()
    : CCardGameApp("zemb", kPokerDefaultPort, 1, 1, PokerCardProtocol(), PokerRecordLayout()),
      m_pokerNotifyHandler(*this)
{
}

CPokerCardGameApp::~CPokerCardGameApp() = default;
