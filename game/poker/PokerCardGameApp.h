// The application object of the poker-deck program "zemb": the card game's application with its
// own code name, port 21382 and version 1.1, the poker protocol, and the poker deck's game-state
// store and notification dispatcher in place of the shared ones.
#pragma once

#include "game/CardGameApp.h"
#include "game/poker/PokerGameStateStore.h"
#include "game/poker/PokerNotifyHandler.h"

#include <cstdint>
#include <memory>
#include <span>

constexpr int32_t kPokerDefaultPort = 21382;
// SortMode runs 0..2 in this program (by pairs, by kind, by rank groups).
constexpr int32_t kPokerSortModes = 3;

class CPokerCardGameApp : public CCardGameApp
{
public:
    CPokerCardGameApp();
    ~CPokerCardGameApp() override;

    CGameNotifyHandler* GetNotifyHandler() override { return &m_pokerNotifyHandler; }
    std::span<uint8_t> GetGameDataBuffer() override { return m_pokerStore.GetGameDataBuffer(); }
    CGameStateStore* GetGameState() override { return &m_pokerStore; }

    CPokerGameStateStore& GetPokerGameState() { return m_pokerStore; }
    CPokerNotifyHandler& GetPokerNotifyHandler() { return m_pokerNotifyHandler; }

protected:
    // The poker deck's own table.
    std::unique_ptr<CCardTable> MakeCardTable() override;

private:
    CPokerNotifyHandler m_pokerNotifyHandler;
    CPokerGameStateStore m_pokerStore;
};
