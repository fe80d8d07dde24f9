// Random legal rounds (tools/tableserver/randomround.py) played through the program in one
// process: the server deals from a seed and drives the round, a player bot acts only on what
// the table shows (a visible button, a card the table lets it click, or nothing so that the clock
// acts), and after every notification's animations the program's table is compared with the
// server's own model, which reaches the test as the server's "model {...}" event lines.
#pragma once

#include "support/PaneTexts.h"
#include "support/ScenarioRoundFixture.h"

#include "game/MainFrame.h"
#include "game/ScoreBoardPane.h"

#include "game/GameStateStore.h"
#include "game/SeatControl.h"
#include "platform/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace card_program_test {

// A clock that runs a whole number of times faster than the system's, for long campaigns: the
// program's animations and delayed steps take their time from it (the window timers, the turn
// clock's among them, keep real time).
class CFastClock : public platform::IClock
{
public:
    explicit CFastClock(uint32_t factor) : m_system(platform::Clock()), m_factor(factor), m_start(m_system.TickCount()) {}
    uint32_t TickCount() override { return m_start + (m_system.TickCount() - m_start) * m_factor; }
    platform::LocalTime Now() override { return m_system.Now(); }

private:
    platform::IClock& m_system;
    uint32_t m_factor;
    uint32_t m_start;
};

// One seat as the player sees it, or as the server's model says it must be seen.
struct SeatView
{
    std::vector<int32_t> hand;  // my hand's ids; for another seat one -1 per card
    std::vector<int32_t> melds;
    std::vector<int32_t> discards;
    int faceProblems = 0;       // cards that show their face where they must not, or the reverse

    bool operator==(const SeatView& other) const
    {
        return hand == other.hand && melds == other.melds && discards == other.discards &&
               faceProblems == other.faceProblems;
    }
};

// The marks every seat shows of automatic play and of a dropped client, and where the turn
// clock stands.
struct SeatMarksView
{
    int autoPlayMarks = 0;  // one bit per seat whose auto-play mark shows
    int offlineMarks = 0;   // one bit per seat whose offline mark shows
    int clockSeat = -1;     // the seat at whose place the turn clock stands, -1 hidden

    bool operator==(const SeatMarksView& other) const
    {
        return autoPlayMarks == other.autoPlayMarks && offlineMarks == other.offlineMarks &&
               clockSeat == other.clockSeat;
    }
};

inline std::string Describe(const SeatMarksView& marks)
{
    std::ostringstream out;
    out << "auto-play " << marks.autoPlayMarks << ", offline " << marks.offlineMarks << ", clock at seat "
        << marks.clockSeat;
    return out.str();
}

struct TableView
{
    SeatView seats[4];
    int tableSeat = -1;
    int32_t tableCard = -1;
    int current = -1;
    int free = 0;
    int bankerMarks = 0;  // one bit per seat whose banker mark shows
    int piaoMarks = 0;    // one bit per seat whose piao mark shows
    int baoMarks = 0;     // one bit per seat whose bao mark shows
    SeatMarksView marks;

    bool operator==(const TableView& other) const
    {
        for (int seat = 0; seat < 4; ++seat)
            if (!(seats[seat] == other.seats[seat]))
                return false;
        return tableSeat == other.tableSeat && tableCard == other.tableCard && current == other.current &&
               free == other.free && bankerMarks == other.bankerMarks && piaoMarks == other.piaoMarks &&
               baoMarks == other.baoMarks && marks == other.marks;
    }
};

// The score board as it reads after a round: each seat's last round and total in silver.
struct ScoreBoardView
{
    bool read = false;  // the pane showed four rows of two numbers
    int32_t last[4] = {};
    int32_t totals[4] = {};

    bool operator==(const ScoreBoardView& other) const
    {
        return read == other.read && std::equal(last, last + 4, other.last) &&
               std::equal(totals, totals + 4, other.totals);
    }
};

// After the round's end: the marks and the clock as during the round, and the score board.
struct EndView
{
    SeatMarksView marks;
    ScoreBoardView board;

    bool operator==(const EndView& other) const { return marks == other.marks && board == other.board; }
};

inline std::string Describe(const ScoreBoardView& board)
{
    if (!board.read)
        return "not readable";
    std::ostringstream out;
    for (int seat = 0; seat < 4; ++seat)
        out << (seat ? ", " : "") << "seat " << seat << " " << board.last[seat] << "/" << board.totals[seat];
    return out.str();
}

inline std::string Describe(const std::vector<int32_t>& ids)
{
    std::ostringstream out;
    for (size_t index = 0; index < ids.size(); ++index)
        out << (index ? "," : "") << ids[index];
    return out.str();
}

inline std::string Describe(const TableView& view, int seat)
{
    const SeatView& one = view.seats[seat];
    std::ostringstream out;
    out << "seat " << seat << ": hand [" << Describe(one.hand) << "] melds [" << Describe(one.melds) << "] discards ["
        << Describe(one.discards) << "] face problems " << one.faceProblems;
    return out.str();
}

template <class TCardApp>
class CRandomRoundFixture : public CScenarioRoundFixture<TCardApp>
{
protected:
    using Base = CScenarioRoundFixture<TCardApp>;
    using Base::app;
    using Base::session;

    struct ModelLine
    {
        int seq = 0;
        int step = 0;
        std::string text;
        bool over = false;
        int settleMs = 0;  // how long the table takes to show it, beyond the usual
        bool seesMine = true;  // false: a looker-on without the look-card permission
        TableView view;
        ScoreBoardView board;
    };

    // How a round went: played (to its end or to a failure), or left for another program (the
    // seed's round wants a looker-on where this program sits as the player, or the reverse).
    enum class RoundOutcome { Played, Failed, OtherProgram };

    // Enters the table with the server dealing the seed's round, then plays it; false (with a
    // failure that names the seed and the step) when the program went another way.
    bool PlayRandomRound(const std::string& deck, int seed, const std::string& settings, bool first)
    {
        return PlayRandomRoundAs(deck, seed, settings, first) == RoundOutcome::Played;
    }

    // The program's first round decides how it sits at the table: as the player, or as a
    // looker-on watching his chair (the seed's round says which, and whether the program comes
    // into it while it runs). Later rounds find the program at the table (present=1).
    RoundOutcome PlayRandomRoundAs(const std::string& deck, int seed, const std::string& settings, bool first)
    {
        m_deck = deck;
        m_seed = seed;
        // A round that fails before its roads line reports none, not the last round's again.
        m_roads.clear();
        m_bot.seed(uint32_t(seed) * 2654435761u + (deck == "zemb" ? 7 : 3));
        m_settings = settings + (first ? "" : " present=1");
        const std::string command = "round random " + deck + " " + std::to_string(seed) + " " + m_settings;
        m_roundStart = session.Output(CSessionHarness::Source::Server).size();
        const std::string said = "random-round " + deck + " " + std::to_string(seed);
        if (first) {
            if (!Base::UseProgramFolderOrTestSkin(deck))
                return RoundOutcome::Failed;
            if (!session.StartServer("ok") || !session.ServerCommand(command) ||
                !Base::RunUntil([&] { return RoundSaid(said); })) {
                ADD_FAILURE() << "seed " << seed << ": the server did not take the round\n" << session.Transcript();
                return RoundOutcome::Failed;
            }
            m_lookerOn = RoundSaid(said + " looker");
            const bool entered = m_lookerOn ? Base::WatchStartedServer() != nullptr : Base::EnterStartedServer() != nullptr;
            if (!entered) {
                ADD_FAILURE() << "seed " << seed << ": the table was not entered";
                return RoundOutcome::Failed;
            }
        } else if (!session.ServerCommand(command)) {
            return RoundOutcome::Failed;
        } else if (!Base::RunUntil([&] { return RoundSaid(said); })) {
            // The server deals the new round only from when it has taken the command.
            Fail("the server did not take the round");
            return RoundOutcome::Failed;
        } else if (RoundSaid(said + " looker") != m_lookerOn) {
            session.ServerCommand("round off");
            return RoundOutcome::OtherProgram;
        }
        const bool joins = RoundSaid(said + (m_lookerOn ? " looker join" : " join"));
        m_readAt = m_roundStart;
        CCardTable* table = app.GetTableObject();
        // A looker-on has no start button, and a program that comes into a running round none
        // to press: the server begins the round itself.
        if (!m_lookerOn && !joins && !PressStart(table)) {
            Fail("the start button did not start the round");
            return RoundOutcome::Failed;
        }
        return PlayUntilOver(table) ? RoundOutcome::Played : RoundOutcome::Failed;
    }

    bool PressStart(CCardTable* table)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            // The start button, or where the result box lies over it, the box's own button first.
            bool started = false;
            if (table->IsShown(table->m_StartButton))
                if (CEntity* start = table->GetControlEntity(table->m_StartButton))
                    started = Base::ClickEntity(start->GetId());
            if (!started && table->IsShown(table->m_ResultOkButton))
                if (CEntity* ok = table->GetControlEntity(table->m_ResultOkButton))
                    Base::ClickEntity(ok->GetId());
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            Base::RunUntil([&] { return RoundSaid("await ready") || std::chrono::steady_clock::now() >= until; });
            if (RoundSaid("await ready"))
                return true;
        }
        return false;
    }

    bool PlayUntilOver(CCardTable* table)
    {
        using Clock = std::chrono::steady_clock;
        std::vector<ModelLine> pending;
        Clock::time_point pendingSince{};
        Clock::time_point quietSince = Clock::now();
        Clock::time_point nextAct = Clock::now() + std::chrono::milliseconds(300);
        const Clock::time_point bound = Clock::now() + std::chrono::minutes(4);
        std::string lastSituation;
        while (Clock::now() < bound) {
            PumpEvents(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::string fresh = ReadServer();
            for (const std::string& line : Lines(fresh)) {
                if (line.rfind("model ", 0) == 0) {
                    pending.push_back(ParseModel(line.substr(6)));
                    pendingSince = Clock::now();
                } else if (line.rfind("round my-auto-play ", 0) == 0) {
                    m_myAutoPlay = std::atoi(line.c_str() + 19);
                } else if (line.rfind("round roads ", 0) == 0) {
                    m_roads = line.substr(12);
                } else if (line.rfind("round stuck", 0) == 0 || line.rfind("round illegal", 0) == 0 ||
                           line.rfind("round mismatch", 0) == 0 || line.rfind("round error", 0) == 0) {
                    return Fail(line.substr(6));
                } else if (line == "round over") {
                    m_over = true;
                }
            }
            if (m_over && pending.empty())
                return true;
            const bool animating = table->IsAnyCardAnimating();
            if (animating)
                quietSince = Clock::now();
            if (!pending.empty()) {
                const ModelLine& model = pending.back();
                if (model.over) {
                    // The result: the hands are shown as they are revealed; the round is done
                    // once the marks, the clock and the score board agree.
                    if (!EndAgrees(table, model))
                        return false;
                    session.ServerCommand("checked " + std::to_string(model.seq));
                    pending.clear();
                    continue;
                }
                const bool settled = !animating && Clock::now() - quietSince > std::chrono::milliseconds(120);
                const TableView seen = ProgramView(table, model.seesMine);
                if (settled && seen == Expected(model.view)) {
                    session.ServerCommand("checked " + std::to_string(model.seq));
                    ++m_checks;
                    pending.clear();
                    nextAct = Clock::now() + std::chrono::milliseconds(BotDelay());
                } else if (Clock::now() - pendingSince >
                           std::chrono::seconds(6) + std::chrono::milliseconds(model.settleMs)) {
                    ModelLine expected = model;
                    expected.view = Expected(model.view);
                    return Fail(Difference(expected, seen));
                }
                continue;
            }
            if (Clock::now() >= nextAct && !animating) {
                const int pause = m_lookerOn ? LookerAct(table) : BotAct(table, lastSituation);
                if (m_failed)
                    return false;
                nextAct = Clock::now() + std::chrono::milliseconds(pause);
            }
        }
        return Fail("the round did not end in time");
    }

    // -- the player bot --------------------------------------------------------------------------
    int BotDelay() { return int(m_bot() % 400) + 60; }

    // One look at the table and at most one action; the pause before the next look.
    int BotAct(CCardTable* table, std::string& lastSituation)
    {
        const int me = table->GetMyChair();
        // Automatic play: the table acts for the player a while, then any click ends it.
        if (table->IsAutoPlayOn()) {
            if (std::chrono::steady_clock::now() < m_autoPlayUntil)
                return 200;
            LeftClickTable();
            return 400;
        }
        if (table->m_AutoPlayButton && table->IsShown(table->m_AutoPlayButton) && m_bot() % 40 == 0)
            if (CEntity* entity = table->GetControlEntity(table->m_AutoPlayButton)) {
                Base::ClickEntity(entity->GetId());
                m_autoPlayUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000 + m_bot() % 7000);
                ++m_autoPlays;
                return 400;
            }
        const int32_t buttons[] = {table->m_PassButton,       table->m_ChiButton, table->m_PengButton,
                                   table->m_GangButton,       table->m_GangExposedButton, table->m_HuButton,
                                   table->m_PiaoButton,       table->m_NoPiaoButton,      table->m_StealButton,
                                   table->m_BaoButton};
        std::vector<int32_t> shown;
        for (int32_t button : buttons)
            if (button && table->IsShown(button))
                shown.push_back(button);
        std::vector<CCardControl*> marked, hand, stealOptions;
        CSeatControl* mine = table->GetSeat(me);
        const int32_t handMode = mine ? mine->m_HandMode : kHandModeNormal;
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
            CCardControl* card = table->GetCard(slot);
            if (!card || card->m_OwnerSeat != me || !card->IsInHand())
                continue;
            hand.push_back(card);
            // The chi partners to choose from, or the cards the banker may report with his bao.
            if (card->m_ChiMark || (handMode == kHandModeBao && card->m_BaoMark))
                marked.push_back(card);
            if (handMode == kHandModeSteal && card->m_StealOptionCard)
                stealOptions.push_back(card);
        }
        // A situation the bot has decided to leave to the clock stays so until the table changes.
        std::ostringstream situation;
        situation << shown.size() << ":" << marked.size() << ":" << hand.size() << ":" << ClockSeat(table) << ":"
                  << m_checks;
        if (situation.str() == lastSituation)
            return 200;
        if (!marked.empty()) {
            Base::ClickEntity(marked[m_bot() % marked.size()]->m_SpriteId);
            return 500;
        }
        // Choosing what to steal: a set taken or given back now and then, then steal or pass.
        if (!stealOptions.empty() && m_bot() % 3 == 0) {
            Base::ClickEntity(stealOptions[m_bot() % stealOptions.size()]->m_SpriteId);
            return 400;
        }
        if (!shown.empty()) {
            if (m_bot() % 10 == 0) {
                lastSituation = situation.str();
                ++m_clockWaits;
                return 200;
            }
            const int32_t button = shown[m_bot() % shown.size()];
            if (CEntity* entity = table->GetControlEntity(button))
                Base::ClickEntity(entity->GetId());
            return 500;
        }
        if (ClockSeat(table) == me && !hand.empty()) {
            if (m_bot() % 12 == 0) {
                lastSituation = situation.str();
                ++m_clockWaits;
                return 200;
            }
            CCardControl* card = hand[m_bot() % hand.size()];
            if (card->m_Selectable)
                Base::ClickEntity(card->m_SpriteId);
            return 500;
        }
        return 150;
    }

    // A looker-on acts on nothing but its button to ask for the watched hand; the table must
    // offer it no play, claim, piao or automatic play.
    int LookerAct(CCardTable* table)
    {
        const std::pair<int32_t, const char*> forbidden[] = {
            {table->m_PassButton, "pass"},   {table->m_ChiButton, "chi"},       {table->m_PengButton, "peng"},
            {table->m_GangButton, "gang"},   {table->m_GangExposedButton, "gang onto a three"},
            {table->m_HuButton, "hu"},       {table->m_PiaoButton, "piao"},      {table->m_NoPiaoButton, "no piao"},
            {table->m_AutoPlayButton, "automatic play"}, {table->m_StartButton, "start"}};
        for (const auto& [button, name] : forbidden)
            if (button && table->IsShown(button)) {
                Fail(std::string("the looker-on's table shows the ") + name + " button");
                return 0;
            }
        if (table->m_LookCardButton && table->IsShown(table->m_LookCardButton) && m_bot() % 6 == 0)
            if (CEntity* entity = table->GetControlEntity(table->m_LookCardButton)) {
                Base::ClickEntity(entity->GetId());
                ++m_lookAsks;
                return 1500;
            }
        return 300;
    }

    // A left click on the table's middle, where no card or button is.
    void LeftClickTable()
    {
        QWidget* pane = Base::Pane();
        if (!pane)
            return;
        const QPoint middle(pane->width() / 2, pane->height() / 3);
        Base::SendMouse(QEvent::MouseMove, middle, Qt::NoButton);
        Base::SendMouse(QEvent::MouseButtonPress, middle, Qt::LeftButton);
        Base::SendMouse(QEvent::MouseButtonRelease, middle, Qt::LeftButton);
        PumpEvents(1);
    }

    // The seat at whose clock place the turn clock stands, -1 when it is hidden.
    int ClockSeat(CCardTable* table)
    {
        const int32_t clockId = table->GetObject(ClockSlot(table));
        CEntity* entity = table->GetControlEntity(clockId);
        if (!entity || !entity->IsVisible())
            return -1;
        const EntityTransform& at = entity->Transform();
        int best = -1;
        int64_t bestDistance = 0;
        for (int seat = 0; seat < 4; ++seat) {
            CSeatControl* control = table->GetSeat(seat);
            if (!control)
                continue;
            const EnginePoint place = control->GetClockPos();
            const int64_t dx = place.x - at.sceneX, dy = place.y - at.sceneY;
            if (best < 0 || dx * dx + dy * dy < bestDistance) {
                best = seat;
                bestDistance = dx * dx + dy * dy;
            }
        }
        return best;
    }
    virtual int ClockSlot(CCardTable*) const { return CCardTable::kTurnClockSlot; }

    // -- the two views -----------------------------------------------------------------------------
    // seesMine: whether this client may see my chair's hand (a looker-on only with the
    // look-card permission): those cards must show their faces, and no others.
    TableView ProgramView(CCardTable* table, bool seesMine = true)
    {
        TableView view;
        const int me = table->GetMyChair();
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
            CCardControl* card = table->GetCard(slot);
            if (!card)
                continue;
            const int seat = card->m_OwnerSeat;
            const int32_t state = card->m_State;
            if (state == kCardFree || state == kCardTaken || seat < 0 || seat > 3) {
                view.free += state == kCardFree || state == kCardTaken ? 1 : 0;
                continue;
            }
            SeatView& one = view.seats[seat];
            const bool faceUp = card->m_FaceUp != 0;
            if (state == kCardInHand || state == kCardDrawn) {
                // A hand this client may not see shows backs: what it sees of them is their number.
                one.hand.push_back(seat == me && seesMine ? card->m_CardId : -1);
                one.faceProblems += faceUp != (seat == me && seesMine) ? 1 : 0;
            } else if (state == kCardInMeld) {
                one.melds.push_back(card->m_CardId);
                one.faceProblems += faceUp ? 0 : 1;
            } else if (state == kCardDiscarded) {
                one.discards.push_back(card->m_CardId);
                one.faceProblems += faceUp ? 0 : 1;
            } else if (state == kCardOnTable) {
                view.tableSeat = seat;
                view.tableCard = card->m_CardId;
                one.faceProblems += faceUp ? 0 : 1;
            }
        }
        for (SeatView& one : view.seats)
            for (auto* ids : {&one.hand, &one.melds, &one.discards})
                std::sort(ids->begin(), ids->end());
        if (CGameStateStore* store = table->GetGameState())
            view.current = store->GetCurrentSeat();
        for (int seat = 0; seat < 4; ++seat)
            if (CSeatControl* control = table->GetSeat(seat)) {
                const auto shows = [&](int32_t mark) {
                    CEntity* entity = table->GetEntityOf(mark);
                    return entity && entity->IsVisible();
                };
                view.bankerMarks |= shows(control->m_BankerMarkId) ? 1 << seat : 0;
                view.piaoMarks |= shows(control->m_PiaoMarkId) ? 1 << seat : 0;
                view.baoMarks |= shows(control->m_BaoMarkId) ? 1 << seat : 0;
            }
        view.marks = ProgramMarks(table);
        return view;
    }

    static ModelLine ParseModel(const std::string& json)
    {
        ModelLine line;
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
        line.seq = object["seq"].toInt();
        line.step = object["step"].toInt();
        line.text = object["text"].toString().toStdString();
        line.over = object["over"].toBool();
        TableView& view = line.view;
        const int me = object["me"].toInt();
        line.seesMine = !object["looker"].toBool() || object["sees"].toBool();
        view.current = object["current"].toInt();
        view.bankerMarks = 1 << object["banker"].toInt();
        for (const QJsonValue& seat : object["piao"].toArray())
            view.piaoMarks |= 1 << seat.toInt();
        for (const QJsonValue& seat : object["bao"].toArray())
            view.baoMarks |= 1 << seat.toInt();
        line.settleMs = std::max(0, object["settle"].toInt());
        view.free = object["free"].toInt();
        ParseMarksAndBoard(object, line);
        const QJsonArray tableCard = object["table"].toArray();
        view.tableSeat = tableCard.at(0).toInt();
        view.tableCard = tableCard.at(1).toInt();
        if (view.tableCard < 0)
            view.tableSeat = -1;
        const QJsonArray seats = object["seats"].toArray();
        for (int seat = 0; seat < 4 && seat < seats.size(); ++seat) {
            const QJsonObject one = seats.at(seat).toObject();
            SeatView& out = view.seats[seat];
            if (seat == me && one["hand"].isArray())
                for (const QJsonValue& id : one["hand"].toArray())
                    out.hand.push_back(id.toInt());
            else
                out.hand.assign(size_t(std::max(0, one["hand"].toInt())), -1);
            for (const QJsonValue& meld : one["melds"].toArray())
                for (const QJsonValue& id : meld.toArray())
                    out.melds.push_back(id.toInt());
            for (const QJsonValue& id : one["discards"].toArray())
                out.discards.push_back(id.toInt());
            for (auto* ids : {&out.hand, &out.melds, &out.discards})
                std::sort(ids->begin(), ids->end());
        }
        return line;
    }

    std::string Difference(const ModelLine& model, const TableView& seen)
    {
        std::ostringstream out;
        out << "the table differs from the model after \"" << model.text << "\" (step " << model.step << ")"
            << (m_lookerOn ? (model.seesMine ? ", a looker-on with the permission" : ", a looker-on without the permission")
                           : "");
        for (int seat = 0; seat < 4; ++seat)
            if (!(model.view.seats[seat] == seen.seats[seat]))
                out << "\n  model   " << Describe(model.view, seat) << "\n  program " << Describe(seen, seat);
        if (model.view.tableCard != seen.tableCard || model.view.tableSeat != seen.tableSeat)
            out << "\n  table card: model " << model.view.tableSeat << "/" << model.view.tableCard << ", program "
                << seen.tableSeat << "/" << seen.tableCard;
        if (model.view.current != seen.current)
            out << "\n  current seat: model " << model.view.current << ", program " << seen.current;
        if (model.view.bankerMarks != seen.bankerMarks || model.view.piaoMarks != seen.piaoMarks ||
            model.view.baoMarks != seen.baoMarks)
            out << "\n  marks (a bit per seat): banker model " << model.view.bankerMarks << ", program "
                << seen.bankerMarks << "; piao model " << model.view.piaoMarks << ", program " << seen.piaoMarks
                << "; bao model " << model.view.baoMarks << ", program " << seen.baoMarks;
        if (model.view.free != seen.free)
            out << "\n  cards not dealt: model " << model.view.free << ", program " << seen.free;
        if (!(model.view.marks == seen.marks))
            out << "\n  marks and clock: model " << Describe(model.view.marks) << "; program " << Describe(seen.marks);
        return out.str();
    }

    // -- the marks, the clock and the score board ---------------------------------------------------
    SeatMarksView ProgramMarks(CCardTable* table)
    {
        SeatMarksView marks;
        marks.autoPlayMarks = MarksShown(table, &CSeatControl::m_AutoPlayMarkId);
        marks.offlineMarks = MarksShown(table, &CSeatControl::m_OfflineMarkId);
        marks.clockSeat = ClockSeat(table);
        return marks;
    }

    // One bit per seat whose mark of that kind shows.
    static int MarksShown(CCardTable* table, int32_t CSeatControl::*mark)
    {
        int bits = 0;
        for (int seat = 0; seat < 4; ++seat) {
            CSeatControl* control = table->GetSeat(seat);
            CEntity* entity = control ? table->GetEntityOf(control->*mark) : nullptr;
            bits |= entity && entity->IsVisible() ? 1 << seat : 0;
        }
        return bits;
    }

    static void ParseMarksAndBoard(const QJsonObject& object, ModelLine& line)
    {
        SeatMarksView& marks = line.view.marks;
        for (const QJsonValue& seat : object["auto-play"].toArray())
            marks.autoPlayMarks |= 1 << seat.toInt();
        for (const QJsonValue& seat : object["offline"].toArray())
            marks.offlineMarks |= 1 << seat.toInt();
        marks.clockSeat = object["clock"].toInt(-1);
        const QJsonArray last = object["board-last"].toArray();
        const QJsonArray totals = object["board-totals"].toArray();
        line.board.read = last.size() == 4 && totals.size() == 4;
        for (int seat = 0; seat < 4 && line.board.read; ++seat) {
            line.board.last[seat] = last.at(seat).toInt();
            line.board.totals[seat] = totals.at(seat).toInt();
        }
    }

    // The model's view with my own seat's auto-play mark as my table last told the others: the
    // table may switch it (its clock ran out) while a model line waits for its comparison.
    TableView Expected(const TableView& model)
    {
        TableView expected = model;
        if (m_myAutoPlay >= 0 && app.GetTableObject()) {
            const int me = app.GetTableObject()->GetMyChair();
            if (me >= 0 && me < 4)
                expected.marks.autoPlayMarks =
                    (expected.marks.autoPlayMarks & ~(1 << me)) | (m_myAutoPlay ? 1 << me : 0);
        }
        return expected;
    }

    // The score board as the player reads it: its tab chosen (as he clicks it), then the rows
    // the pane paints, each a name, the last round's silver and the total.
    ScoreBoardView ProgramBoard()
    {
        ScoreBoardView board;
        auto* mainFrame = dynamic_cast<CMainFrame*>(Base::frame.get());
        CAdHistoryView* pane = mainFrame ? mainFrame->GetAdView() : nullptr;
        if (!pane)
            return board;
        if (pane->ActiveTab() != kScoreBoardTab) {
            ClickTab(pane->GetTabBar(), kScoreBoardTab);
            PumpEvents(1);
        }
        if (pane->ActiveTab() != kScoreBoardTab)
            return board;
        // The numbers stand right of the names' column (from a third of the width on), a row
        // on one baseline: the last round first, then the total.
        std::vector<std::pair<double, std::vector<std::pair<double, int32_t>>>> rows;
        for (const PaintedText& painted : PaintedTexts(*pane)) {
            bool number = false;
            const int value = painted.text.trimmed().toInt(&number);
            if (!number || painted.at.x() < pane->width() / 3.0)
                continue;
            auto row = std::find_if(rows.begin(), rows.end(),
                                    [&](const auto& one) { return std::abs(one.first - painted.at.y()) < 3.0; });
            if (row == rows.end())
                row = rows.insert(rows.end(), {painted.at.y(), {}});
            row->second.push_back({painted.at.x(), int32_t(value)});
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (rows.size() != 4)
            return board;
        for (size_t seat = 0; seat < 4; ++seat) {
            auto& numbers = rows[seat].second;
            if (numbers.size() != 2)
                return board;
            std::sort(numbers.begin(), numbers.end());
            board.last[seat] = numbers[0].second;
            board.totals[seat] = numbers[1].second;
        }
        board.read = true;
        return board;
    }

    // After the round's end: no clock over the result, the marks stay as they were, and the
    // score board shows the round's silver and the run's totals.
    bool EndAgrees(CCardTable* table, const ModelLine& model)
    {
        EndView wanted{Expected(model.view).marks, model.board};
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        EndView seen;
        while (std::chrono::steady_clock::now() < bound) {
            PumpEvents(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = EndView{ProgramMarks(table), ProgramBoard()};
            if (seen == wanted) {
                ++m_endChecks;
                return true;
            }
        }
        std::ostringstream out;
        out << "the table differs from the model after the round's end (step " << model.step << ")"
            << "\n  marks and clock: model " << Describe(wanted.marks) << "; program " << Describe(seen.marks)
            << "\n  score board (last round/total): model " << Describe(wanted.board) << "; program "
            << Describe(seen.board);
        return Fail(out.str());
    }

    // -- the server's lines ----------------------------------------------------------------------
    std::string ReadServer()
    {
        const std::string all = session.Output(CSessionHarness::Source::Server);
        const size_t end = all.rfind('\n');
        if (end == std::string::npos || end + 1 <= m_readAt)
            return {};
        std::string fresh = all.substr(m_readAt, end + 1 - m_readAt);
        m_readAt = end + 1;
        return fresh;
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool RoundSaid(const std::string& words)
    {
        const std::string all = session.Output(CSessionHarness::Source::Server);
        return all.find(words, m_roundStart) != std::string::npos;
    }

    bool Fail(const std::string& text)
    {
        // The round's last steps, for the reader of the failure.
        std::vector<std::string> steps;
        for (const std::string& line : Lines(session.Output(CSessionHarness::Source::Server).substr(m_roundStart)))
            if (line.rfind("round ", 0) == 0)
                steps.push_back(line);
        std::ostringstream last;
        for (size_t index = steps.size() > 10 ? steps.size() - 10 : 0; index < steps.size(); ++index)
            last << "\n    " << steps[index];
        // And the program's own last log lines.
        const std::vector<std::string> logLines = Lines(Base::LogText());
        std::ostringstream log;
        for (size_t index = logLines.size() > 12 ? logLines.size() - 12 : 0; index < logLines.size(); ++index)
            log << "\n    " << logLines[index];
        ADD_FAILURE() << "random round " << m_deck << " seed " << m_seed << ": " << text << "\n  the last steps:" << last.str()
                      << "\n  the program's last log lines:" << log.str()
                      << "\nreplay: RANDOM_ROUNDS_SEEDS=" << m_seed << ":1 RANDOM_ROUNDS_SETTINGS=\"" << m_settings
                      << "\" (tools/tableserver/campaign.py --deck " << m_deck << " --first " << m_seed
                      << " --seeds 1 --save)";
        m_failed = true;
        return false;
    }

    std::string m_deck;
    int m_seed = 0;
    std::mt19937 m_bot;
    size_t m_roundStart = 0;
    size_t m_readAt = 0;
    bool m_over = false;
    bool m_failed = false;
    int m_checks = 0;
    int m_clockWaits = 0;
    int m_autoPlays = 0;
    int m_endChecks = 0;
    int m_myAutoPlay = -1;  // my table's auto-play as its last relay said, -1 before any
    int m_lookAsks = 0;
    bool m_lookerOn = false;
    std::string m_settings;
    std::chrono::steady_clock::time_point m_autoPlayUntil{};
    std::string m_roads;
};

}  // namespace card_program_test
