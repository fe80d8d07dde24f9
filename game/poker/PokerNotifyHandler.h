// The poker deck's notification dispatcher: the shared dispatcher over the poker records, with
// no piao, bao, continue or drawn-card notifications (those ids go to the framework's
// dispatcher), and the counts of the drawn kings and of the cards a claim or a steal took cut
// to the slots their records hold before the table sees them.
#pragma once

#include "game/CardNotifyHandler.h"

#include <cstdint>
#include <span>

class CCardGameApp;

class CPokerNotifyHandler : public CCardNotifyHandler
{
public:
    explicit CPokerNotifyHandler(CCardGameApp& app);

    bool Dispatch(int32_t notificationId, std::span<const uint8_t> data) override;

    // The system tag and the name in red, not the long-card program's grey line.
    void AddStartedLine(int32_t userId) override;
    void OnCardDrawn(std::span<const uint8_t> data) override;
    void OnPeng(std::span<const uint8_t> data) override;
    void OnGang(std::span<const uint8_t> data) override;

private:
    void OnPokerStealResult(std::span<const uint8_t> data);

    CCardGameApp& m_pokerApp;
};
