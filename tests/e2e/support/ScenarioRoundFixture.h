// Whole rounds from the test table server's scenario files: the program in one process plays
// the scenario while the test acts as the player does, through the engine's input (the mouse
// on the cards and buttons the table shows, or nothing where the turn clock acts). Every step
// the server takes writes "round LINE ..."; a failure names the scenario's line it stopped at.
#pragma once

#include "support/CardProgramFixture.h"

#include "engine/controls/InputManager.h"
#include "engine/controls/NumberWidget.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/Screen.h"
#include "engine/system/EngineSystem.h"
#include "game/CardChatPane.h"
#include "game/CardControl.h"
#include "game/CardTable.h"
#include "game/SeatControl.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QImage>
#include <QScreen>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace card_program_test {

template <class TCardApp>
class CScenarioRoundFixture : public CCardProgramFixture<TCardApp>
{
protected:
    using Base = CCardProgramFixture<TCardApp>;
    using Base::app;
    using Base::frame;
    using Base::session;

    void SetUp() override
    {
        Base::SetUp();
        // A whole round's step may take this long at most on a loaded machine (a bound, not a
        // measurement).
        Base::runBound = std::chrono::seconds(30);
    }

    // The table's pictures of the program's own folder when it is built, else (outside CI) the
    // test skin; then the table entered with the server playing the scenario.
    CCardTable* EnterScenario(const std::string& program, const std::string& name)
    {
        m_Scenario = name;
        std::ifstream file(std::string(PROJECT_SOURCE_DIR) + "/tools/tableserver/scenarios/" + name + ".txt");
        for (std::string line; std::getline(file, line);)
            m_Lines.push_back(line);
        if (m_Lines.empty()) {
            ADD_FAILURE() << "no scenario " << name;
            return nullptr;
        }
        if (!Base::UseProgramFolderOrTestSkin(program) || !Base::EnterTable({"round " + name}))
            return nullptr;
        return app.GetTableObject();
    }

    // As EnterScenario, then the start button pressed until the server has the ready request.
    CCardTable* StartScenario(const std::string& program, const std::string& name)
    {
        CCardTable* table = EnterScenario(program, name);
        if (!table)
            return nullptr;
        if (!PressUntil(table->m_StartButton, "await ready")) {
            ADD_FAILURE() << Where();
            return nullptr;
        }
        return table;
    }

    // As StartScenario on the long cards, then piao refused with the button.
    CCardTable* StartRound(const std::string& name)
    {
        CCardTable* table = EnterScenario("yorv", name);
        if (!table)
            return nullptr;
        if (!PressUntil(table->m_StartButton, "await ready") || !PressUntil(table->m_NoPiaoButton, "await piao")) {
            ADD_FAILURE() << Where();
            return nullptr;
        }
        return table;
    }

    // The program's daily log as it stands, and how often a text stands in it.
    std::string LogText()
    {
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator(Base::folder))
            if (entry.path().filename().string().rfind("Game", 0) == 0 && entry.path().extension() == ".log") {
                std::ifstream in(entry.path(), std::ios::binary);
                log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        return log;
    }
    int LogCount(const std::string& text)
    {
        const std::string log = LogText();
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    // As EnterScenario, the program watching chair kMyChair as the looker-on kLookerOnUser.
    static constexpr int kLookerOnUser = 900;
    CCardTable* WatchScenario(const std::string& program, const std::string& name)
    {
        m_Scenario = name;
        std::ifstream file(std::string(PROJECT_SOURCE_DIR) + "/tools/tableserver/scenarios/" + name + ".txt");
        for (std::string line; std::getline(file, line);)
            m_Lines.push_back(line);
        if (!Base::UseProgramFolderOrTestSkin(program))
            return nullptr;
        if (m_Lines.empty() || !session.StartServer("ok") || !session.ServerCommand("round " + name)) {
            ADD_FAILURE() << "no scenario " << name << "\n" << session.Transcript();
            return nullptr;
        }
        return WatchStartedServer();
    }
    // As WatchScenario with the test server already started and told what to play.
    CCardTable* WatchStartedServer()
    {
        const std::string handOver = "1|127.0.0.1|2|3|0|" + std::to_string(kLookerOnUser) + "|" + std::to_string(kTable) +
                                     "|" + std::to_string(kMyChair) + "|1|0|demo|" + std::to_string(session.ServerPort());
        if (!app.InitInstance(handOver)) {
            ADD_FAILURE() << session.Transcript();
            return nullptr;
        }
        Base::OpenWindow();
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        CQZGameTableView* pane = mainFrame ? mainFrame->GetTablePane() : nullptr;
        if (!pane)
            return nullptr;
        // The four seated players and me watching chair kMyChair.
        std::vector<uint8_t> data = FourPlayerTableData(kMyUser, kMyChair);
        PlayerInfo lookerOn;
        lookerOn.SetUserId(kLookerOnUser);
        lookerOn.SetChair(kMyChair);
        lookerOn.SetLookerOnFlag(1);
        lookerOn.SetName("watcher");
        lookerOn.SetNickName("w");
        data.insert(data.end(), lookerOn.Bytes().begin(), lookerOn.Bytes().end());
        platform::ByteWriter(data).PutI32(kRoomInfoSize + 12, 1);
        frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(app, data));
        if (!Base::RunUntil([pane] { return pane->IsStarted(); })) {
            ADD_FAILURE() << "the table was not entered\n" << session.Transcript();
            return nullptr;
        }
        return app.GetTableObject();
    }

    // The server's output lines of the round ("round LINE TEXT").
    std::vector<std::string> RoundLines()
    {
        std::vector<std::string> lines;
        std::istringstream output(session.Output(CSessionHarness::Source::Server));
        for (std::string line; std::getline(output, line);)
            if (line.rfind("round ", 0) == 0)
                lines.push_back(line.substr(6));
        return lines;
    }

    // Where the round stands, for failure messages: its last step and the scenario's next line.
    std::string Where()
    {
        std::string last = "(no step yet)";
        int lineNumber = 0;
        for (const std::string& line : RoundLines())
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
                last = line;
                lineNumber = std::atoi(line.c_str());
            }
        std::string next;
        for (size_t index = size_t(lineNumber); index < m_Lines.size(); ++index) {
            const std::string& text = m_Lines[index];
            if (!text.empty() && text[0] != '#' && text.find_first_not_of(' ') != std::string::npos) {
                next = "line " + std::to_string(index + 1) + ": " + text;
                break;
            }
        }
        return "scenario " + m_Scenario + ", last step line " + last + "; waiting at " + next;
    }

    // The round has taken the step whose text begins so ("await play", "send drawn seat=2"): the
    // first such step from the last one the test saw taken on, so that a step a file repeats (the
    // second round's "await ready" or "send end") is the later one, not an earlier line's.
    bool Reached(const std::string& step)
    {
        return Base::RunUntil([&] { return StepTaken(step); });
    }

    // -- the player's hand on the mouse ------------------------------------------------------------
    CEngineSystem* Engine() { return dynamic_cast<CEngineSystem*>(app.GetTableObject()); }
    QWidget* Pane()
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        return mainFrame ? mainFrame->GetTablePane() : nullptr;
    }

    void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button)
    {
        QWidget* pane = Pane();
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), pane->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &event);
    }

    // Moves the mouse over the entity where the screen shows it and clicks there; false when the
    // entity shows nowhere under the mouse.
    bool ClickEntity(int32_t entityId, Qt::MouseButton button = Qt::LeftButton)
    {
        CEngineSystem* engine = Engine();
        CEntity* entity = engine ? engine->Scene().GetEntity(entityId) : nullptr;
        if (!entity || !Pane())
            return false;
        const EngineGameSet& set = engine->GameSet();
        const EntityTransform& at = entity->Transform();
        const int32_t reach = std::max(at.width, at.height);
        CScreen& screen = engine->Scene().GetScreen();
        // The entity's place on the screen, around its screen or its scene position.
        const int32_t centres[2][2] = {{at.screenX, at.screenY}, {at.sceneX, at.sceneY}};
        for (const auto& centre : centres)
        for (int32_t dy = -reach; dy <= reach; dy += 3)
            for (int32_t dx = -reach; dx <= reach; dx += 3) {
                const int32_t x = centre[0] + dx;
                const int32_t y = centre[1] + dy;
                if (x < 0 || y < 0 || screen.HitTest(x, y) != entityId)
                    continue;
                // The device point that the engine maps onto this logical one.
                const int deviceX = set.deviceWidth && set.logicalWidth
                                        ? int((int64_t(x) * set.deviceWidth + set.logicalWidth - 1) / set.logicalWidth)
                                        : x;
                const int deviceY = set.deviceHeight && set.logicalHeight
                                        ? int((int64_t(y) * set.deviceHeight + set.logicalHeight - 1) / set.logicalHeight)
                                        : y;
                const QPoint point(deviceX, deviceY);
                SendMouse(QEvent::MouseMove, point, Qt::NoButton);
                CInputManager* input = engine->GetInputManager();
                if (!input || input->GetInputState().hitEntity != entityId)
                    continue;
                SendMouse(QEvent::MouseButtonPress, point, button);
                SendMouse(QEvent::MouseButtonRelease, point, button);
                PumpEvents(1);
                return true;
            }
        return false;
    }

    // Automatic play (and the turn clock's play for the player) draws 0 every time: it never
    // passes by chance, never takes piao, and plays the first card of the hand's first column.
    static void FixRandomChoices(CCardTable& table)
    {
        table.SetRandom([] { return 0; });
        for (int seat = 0; seat < 4; ++seat)
            if (CSeatControl* control = table.GetSeat(seat))
                control->SetRandomSource([] { return 0u; });
    }

    // The auto-play banner is on the screen: automatic play is on.
    static bool BannerShown(CCardTable& table)
    {
        CEntity* banner = table.GetEntityOf(table.m_AutoPlayBanner);
        return banner && banner->IsVisible();
    }

    // A left click on the table's middle, where no button is.
    void ClickTable()
    {
        QWidget* pane = Pane();
        const QPoint middle(pane->width() / 2, pane->height() / 3);
        SendMouse(QEvent::MouseMove, middle, Qt::NoButton);
        SendMouse(QEvent::MouseButtonPress, middle, Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, middle, Qt::LeftButton);
        PumpEvents(1);
    }

    // The visible popup of the kind (an answer popup rising in the corner), or null.
    template <class TPopup>
    TPopup* FindPopup()
    {
        TPopup* popup = nullptr;
        Base::RunUntil([&] {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* found = dynamic_cast<TPopup*>(widget); found && found->isVisible())
                    popup = found;
            return popup != nullptr;
        });
        return popup;
    }

    // A left click in the middle of a widget (a popup's link label).
    static void ClickWidget(QWidget* widget)
    {
        const QPointF middle = QRectF(widget->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, middle, widget->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, middle, widget->mapToGlobal(middle), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }

    // A right-click on the table's middle, where no button is.
    void RightClickTable()
    {
        QWidget* pane = Pane();
        const QPoint middle(pane->width() / 2, pane->height() / 3);
        SendMouse(QEvent::MouseMove, middle, Qt::NoButton);
        SendMouse(QEvent::MouseButtonPress, middle, Qt::RightButton);
        SendMouse(QEvent::MouseButtonRelease, middle, Qt::RightButton);
        PumpEvents(1);
    }

    // Clicks the button as soon as it shows; false when it never showed or could not be hit.
    bool ClickButton(int32_t controlId)
    {
        CCardTable* table = app.GetTableObject();
        if (!Base::RunUntil([&] { return table->IsShown(controlId); }))
            return false;
        bool clicked = false;
        Base::RunUntil([&] {
            CEntity* entity = table->GetControlEntity(controlId);
            clicked = clicked || (entity && ClickEntity(entity->GetId()));
            return clicked;
        });
        return clicked;
    }

    // The card control of the id in the seat's hand, or null.
    CCardControl* CardOf(int seat, int32_t cardId)
    {
        CCardTable* table = app.GetTableObject();
        for (int slot = 0; slot < 84; ++slot) {
            CCardControl* card = table->GetCard(slot);
            if (card && card->m_CardId == cardId && card->m_OwnerSeat == seat)
                return card;
        }
        return nullptr;
    }

    // Clicks my hand's card once it shows playable there.
    bool ClickHandCard(int32_t cardId)
    {
        CCardTable* table = app.GetTableObject();
        bool clicked = false;
        Base::RunUntil([&] {
            CCardControl* card = CardOf(table->GetMyChair(), cardId);
            clicked = clicked || (card && card->IsInHand() && card->m_Selectable && ClickEntity(card->m_SpriteId));
            return clicked;
        });
        return clicked;
    }

    // Clicks a card of my hand whatever it offers (a steal set's card, a chi partner).
    bool ClickSeatCard(int32_t cardId)
    {
        CCardControl* card = CardOf(app.GetTableObject()->GetMyChair(), cardId);
        return card && card->IsInHand() && ClickEntity(card->m_SpriteId);
    }

    // Clicks the card of my hand until the table is as the condition wants (a steal set
    // chosen, a four taken as three); whether it came to be so.
    template <class Condition>
    bool ClickCardUntil(int32_t cardId, Condition done)
    {
        const typename Base::CStepBound bound(*this);
        for (int attempt = 0; attempt < 20 && !done() && !bound.Over(); ++attempt) {
            ClickSeatCard(cardId);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            Base::RunUntil([&] { return done() || std::chrono::steady_clock::now() >= until; });
        }
        return done();
    }

    // Clicks until the round has taken the step: the table may not take a click while a card
    // still moves or before its phase has come, as a player finds too. A click that waits itself
    // (for a card to show playable) waits no longer than the step's one bound.
    template <class Click>
    bool ClickUntil(Click click, const std::string& step)
    {
        const typename Base::CStepBound bound(*this);
        for (int attempt = 0; attempt < 20 && !bound.Over(); ++attempt) {
            click();
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            if (Base::RunUntil([&] { return StepTaken(step) || std::chrono::steady_clock::now() >= until; }) &&
                StepTaken(step))
                return true;
        }
        return StepTaken(step);
    }
    bool PlayByClick(int32_t cardId, const std::string& step) { return ClickUntil([&] { ClickHandCard(cardId); }, step); }
    // The steal as the player makes it: once the steal button shows, the card clicked until
    // that many offered sets are chosen, then the button pressed until the server has the steal.
    bool StealByClick(int32_t cardId, int chosenSets)
    {
        CCardTable* table = app.GetTableObject();
        return Base::RunUntil([&] { return table->IsShown(table->m_StealButton); }) &&
               ClickCardUntil(cardId, [&] { return table->GetStealOptionCount() == chosenSets; }) &&
               PressUntil(table->m_StealButton, "await steal");
    }
    bool PressUntil(int32_t controlId, const std::string& step)
    {
        CCardTable* table = app.GetTableObject();
        return ClickUntil([&] {
            if (table->IsShown(controlId))
                if (CEntity* entity = table->GetControlEntity(controlId))
                    ClickEntity(entity->GetId());
        }, step);
    }
    bool StepTaken(const std::string& step)
    {
        for (const std::string& line : RoundLines()) {
            const size_t space = line.find(' ');
            if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || std::atoi(line.c_str()) < m_stepSeen)
                continue;
            if (space != std::string::npos && line.compare(space + 1, step.size(), step) == 0) {
                m_stepSeen = std::atoi(line.c_str());
                return true;
            }
        }
        return false;
    }

    // The result box is on the screen (it is a plane, kept by its entity id).
    bool ResultBoxShown()
    {
        CCardTable* table = app.GetTableObject();
        CEntity* box = table ? table->GetEntityOf(table->m_ResultBox) : nullptr;
        return box && box->IsVisible();
    }

    // The draw game's picture is on the screen.
    bool DrawEffectShown()
    {
        CCardTable* table = app.GetTableObject();
        CEntity* picture = table ? table->GetEntityOf(table->m_DrawGameImage) : nullptr;
        return picture && picture->IsVisible();
    }

    QString ChatText()
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
        CChatView* chat = mainFrame ? mainFrame->GetCardChatPane() : nullptr;
        return chat ? chat->GetChatView().toPlainText() : QString();
    }

    int CountInState(int seat, int32_t state)
    {
        CCardTable* table = app.GetTableObject();
        int count = 0;
        for (int slot = 0; slot < 84; ++slot) {
            CCardControl* card = table->GetCard(slot);
            count += card && card->m_OwnerSeat == seat && card->m_State == state ? 1 : 0;
        }
        return count;
    }

    // The ids of the seat's cards in that state, in ascending order (-1 for a card not known).
    std::vector<int32_t> IdsInState(int seat, int32_t state)
    {
        std::vector<int32_t> ids;
        CCardTable* table = app.GetTableObject();
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
            CCardControl* card = table->GetCard(slot);
            if (card && card->m_OwnerSeat == seat && card->m_State == state)
                ids.push_back(card->m_CardId);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The seat's cards in that state that show their face.
    int FaceUpInState(int seat, int32_t state)
    {
        int count = 0;
        CCardTable* table = app.GetTableObject();
        for (int slot = 0; slot < CCardTable::kCardSlots; ++slot) {
            CCardControl* card = table->GetCard(slot);
            count += card && card->m_OwnerSeat == seat && card->m_State == state && card->m_FaceUp ? 1 : 0;
        }
        return count;
    }

    // The round reached its end without a step going wrong: every request came in the order
    // and with the fields and layout the scenario asks for; the last frame is kept.
    void ExpectCleanEnd()
    {
        EXPECT_TRUE(Base::RunUntil([&] {
            for (const std::string& line : RoundLines())
                if (line == "over")
                    return true;
            return false;
        })) << Where() << "\n" << session.Transcript();
        const std::string server = session.Output(CSessionHarness::Source::Server);
        for (const std::string& line : RoundLines())
            EXPECT_TRUE(line.rfind("mismatch", 0) != 0 && line.rfind("error", 0) != 0)
                << "scenario " << m_Scenario << ": " << line;
        EXPECT_EQ(server.find("layout-error"), std::string::npos) << server;
        EXPECT_EQ(server.find("client-error"), std::string::npos) << server;
        EXPECT_TRUE(Base::fatalBoxes.empty()) << platform::GbkToUtf8(Base::fatalBoxes.front());
        EXPECT_TRUE(Base::fatalExits.empty());
        // Let the last effects run for a moment, then keep the frame.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        Base::RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
        EXPECT_FALSE(SaveScreenshot(*frame, "scenario_" + m_Scenario).empty());
    }

    // How many times the round has awaited the request so far.
    int Awaited(const std::string& name)
    {
        const std::vector<std::string> names = AwaitedRequests();
        return int(std::count(names.begin(), names.end(), name));
    }
    // Acts until the condition holds: the table may not take the first key or click.
    template <class Act, class Condition>
    bool ActUntil(Act act, Condition done)
    {
        for (int attempt = 0; attempt < 20 && !done(); ++attempt) {
            act();
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            Base::RunUntil([&] { return done() || std::chrono::steady_clock::now() >= until; });
        }
        return done();
    }

    // The requests that the scenario awaited, in the order they came ("ready", "play", ...).
    std::vector<std::string> AwaitedRequests()
    {
        std::vector<std::string> names;
        for (const std::string& line : RoundLines()) {
            std::istringstream words(line);
            std::string number, verb, name;
            words >> number >> verb >> name;
            if (verb == "await")
                names.push_back(name);
        }
        return names;
    }

    // The prompt shows on the table (by the program's own prompt slots).
    bool PromptShown(int prompt)
    {
        CCardTable* table = app.GetTableObject();
        const int slot = table ? table->Layout().PromptSlot(prompt) : -1;
        CEntity* entity = slot >= 0 ? table->GetEntityOf(table->GetObject(slot)) : nullptr;
        return entity && entity->IsVisible();
    }

    // The turn as the table shows it: the phase, the current seat, and the turn clock showing at
    // most that many seconds at that seat's clock place.
    bool TurnShownAt(int seat, int phase, int clockAtMost)
    {
        CCardTable* table = app.GetTableObject();
        CSeatControl* control = table ? table->GetSeat(seat) : nullptr;
        if (!control)
            return false;
        const int32_t clockId = table->GetObject(table->Layout().turnClockSlot);
        CNumberWidget* clock = table->GetNumber(clockId);
        CEntity* entity = clock ? clock->GetEntity() : nullptr;
        const EnginePoint at = control->GetClockPos();
        return table->GetPhase() == phase && app.GetGameState()->GetCurrentSeat() == seat && entity &&
               table->IsShown(clockId) && clock->GetValue() <= clockAtMost && entity->GetX() == at.x &&
               entity->GetY() == at.y;
    }
    // From now until the span has passed, the table shows the turn at the seat (TurnShownAt) at
    // every look, and it was looked at often; the step that would have laid an earlier record's
    // turn over it said so once in the log.
    void ExpectTurnKeptAt(int seat, int phase, int clockAtMost, std::chrono::milliseconds span,
                          const std::string& logLine)
    {
        CCardTable* table = app.GetTableObject();
        auto shown = [&] { return TurnShownAt(seat, phase, clockAtMost); };
        EXPECT_TRUE(Base::RunUntil(shown)) << Where();
        const auto until = std::chrono::steady_clock::now() + span;
        int samples = 0;
        int failed = 0;
        Base::RunUntil([&] {
            ++samples;
            failed += shown() ? 0 : 1;
            return std::chrono::steady_clock::now() >= until;
        });
        EXPECT_GT(samples, 10);
        EXPECT_EQ(failed, 0) << "phase " << table->GetPhase() << ", current seat "
                             << app.GetGameState()->GetCurrentSeat();
        EXPECT_EQ(LogCount(logLine), 1) << LogText();
    }

    // A claim the server let wait (answered 210050: the request's waited-th of its name) goes
    // again only once my turn clock has run out: nothing for the whole seconds the clock still
    // showed when the answer came, then within two more; the waiting prompt shows all the while
    // the clock runs.
    void ExpectClaimSentAgainWhenTheClockRunsOut(const std::string& name, int waited)
    {
        auto count = [&] {
            const std::vector<std::string> names = AwaitedRequests();
            return int(std::count(names.begin(), names.end(), name));
        };
        ASSERT_TRUE(Base::RunUntil([&] { return count() >= waited; })) << Where();
        const auto answered = std::chrono::steady_clock::now();
        CCardTable* table = app.GetTableObject();
        const int32_t clockId = table->GetObject(table->Layout().turnClockSlot);
        CNumberWidget* clock = table->GetNumber(clockId);
        ASSERT_TRUE(clock && table->IsShown(clockId)) << Where();
        const int32_t seconds = clock->GetValue();
        ASSERT_EQ(count(), waited) << name << " sent again at once\n" << Where();
        EXPECT_TRUE(Base::RunUntil([&] { return PromptShown(CCardTable::PROMPT_WAIT_OTHERS); })) << Where();
        bool promptAllTheWhile = true;
        ASSERT_TRUE(Base::RunUntil([&] {
            if (count() > waited)
                return true;
            // The tick that runs the clock out hides the prompt and sends the claim in one go;
            // the server's record of it may come a moment later.
            if (clock->GetValue() > 0)
                promptAllTheWhile = promptAllTheWhile && PromptShown(CCardTable::PROMPT_WAIT_OTHERS);
            return false;
        })) << Where();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - answered);
        // The clock's next tick may come at once: one second of those shown is not waited for.
        EXPECT_GE(took.count(), 1000 * (seconds - 1) - 100) << name << ", the clock showed " << seconds;
        EXPECT_LE(took.count(), 1000 * seconds + 2000) << name << ", the clock showed " << seconds;
        EXPECT_TRUE(promptAllTheWhile) << name;
        EXPECT_EQ(count(), waited + 1) << Where();
    }

    // -- the gallery -------------------------------------------------------------------------------
    // With GALLERY_DIR set (tools/gallery), the window fills the screen, and its picture is kept
    // there as PNG, with a line in steps.tsv (the test, the scenario, the step's line and its
    // text), whenever it differs from the last one kept and either has stood still for a moment
    // or is the last look of a step before the round takes the next one.
    void OnLoopTurn() override
    {
        static const std::string dir = [] {
            const char* value = std::getenv("GALLERY_DIR");
            return std::string(value ? value : "");
        }();
        if (dir.empty() || !frame || !frame->isVisible())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now < m_galleryNextLook)
            return;
        m_galleryNextLook = now + std::chrono::milliseconds(150);
        if (!m_gallerySized) {
            m_gallerySized = true;
            if (QScreen* screen = frame->screen())
                frame->setGeometry(screen->availableGeometry());
            return;
        }
        int lineNumber = 0;
        std::string event = "(before the first step)";
        for (const std::string& line : RoundLines())
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
                lineNumber = std::atoi(line.c_str());
                event = line;
            }
        const QImage shot = GalleryLook();
        const bool still = shot == m_galleryLastLook;
        // A step taken since the last look: that look was the previous step's last.
        if (event != m_galleryLastEvent && !m_galleryLastLook.isNull() && m_galleryLastLook != m_galleryLastKept)
            KeepGalleryPicture(dir, m_galleryLastLook, m_galleryLastLine, m_galleryLastEvent);
        m_galleryLastLook = shot;
        m_galleryLastLine = lineNumber;
        m_galleryLastEvent = event;
        if (still && shot != m_galleryLastKept)
            KeepGalleryPicture(dir, shot, lineNumber, event);
    }

    // The whole screen, so that the popups rising in its corner are in the picture too; the
    // window alone where the platform cannot take the screen's picture (the offscreen desktops
    // of the picture tests).
    QImage GalleryLook()
    {
        QScreen* screen = frame->screen();
        QImage shot = screen ? screen->grabWindow(0).toImage() : QImage();
        return shot.isNull() ? frame->grab().toImage() : shot;
    }

    // The round's last look, which a table that never stands still (the auto-play banner takes
    // a new colour ten times a second) would otherwise not leave behind.
    void TearDown() override
    {
        const char* dir = std::getenv("GALLERY_DIR");
        if (dir && *dir && frame && frame->isVisible()) {
            const QImage shot = GalleryLook();
            if (shot != m_galleryLastKept)
                KeepGalleryPicture(dir, shot, m_galleryLastLine, m_galleryLastEvent);
        }
        Base::TearDown();
    }

    void KeepGalleryPicture(const std::string& dir, const QImage& shot, int lineNumber, std::string event)
    {
        m_galleryLastKept = shot;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string testName = test ? test->name() : "test";
        // A case of a parameterised test is named "Test/case": the picture's name is one file's.
        std::replace(testName.begin(), testName.end(), '/', '_');
        char number[16];
        std::snprintf(number, sizeof number, "%03d", ++m_galleryCount);
        const std::string file = testName + "_" + number + ".png";
        if (!shot.save(QString::fromStdString(dir + "/" + file), "PNG"))
            return;
        std::string text = lineNumber > 0 && size_t(lineNumber) <= m_Lines.size() ? m_Lines[size_t(lineNumber - 1)] : "";
        for (std::string* field : {&text, &event})
            for (char& c : *field)
                if (c == '\t' || c == '\r' || c == '\n')
                    c = ' ';
        std::ofstream steps(dir + "/steps.tsv", std::ios::app);
        steps << testName << '\t' << m_Scenario << '\t' << lineNumber << '\t' << text << '\t' << event << '\t' << file
              << '\t' << shot.width() << 'x' << shot.height() << '\n';
    }

    std::string m_Scenario;
    std::vector<std::string> m_Lines;
    // The scenario line of the last step the test saw taken.
    int m_stepSeen = 0;
    std::chrono::steady_clock::time_point m_galleryNextLook{};
    QImage m_galleryLastLook;
    QImage m_galleryLastKept;
    int m_galleryLastLine = 0;
    std::string m_galleryLastEvent;
    int m_galleryCount = 0;
    bool m_gallerySized = false;
};

}  // namespace card_program_test
