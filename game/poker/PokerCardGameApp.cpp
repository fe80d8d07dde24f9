// The poker-deck program's application object.
#include "game/poker/PokerCardGameApp.h"

#include "game/poker/PokerCardTable.h"
#include "game/poker/PokerProtocol.h"
#include "game/poker/PokerRecords.h"

// Starts the shared card game application with the poker deck's protocol, port and record layout,
// and supplies a poker table as its card table.
CPokerCardGameApp::CPokerCardGameApp()
    : CCardGameApp("zemb", kPokerDefaultPort, 1, 1, PokerCardProtocol(), PokerRecordLayout()),
      m_pokerNotifyHandler(*this)
{
}

CPokerCardGameApp::~CPokerCardGameApp() = default;

std::unique_ptr<CCardTable> CPokerCardGameApp::MakeCardTable() { return std::make_unique<CPokerCardTable>(); }
