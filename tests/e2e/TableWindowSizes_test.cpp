// The window at sizes the player drags it to, on a 1280 x 800 desktop: what the round's end put
// on the table (the cards nobody drew in their frame, the win picture) follows a resize as the
// rest of the table does, and in a low window the advert pane gives way before the chat.
#include "support/RoundEndPictureFixture.h"
#include "support/TablePictureFixture.h"

#include "game/CardGameAppQt.h"
#include "game/GameStateStore.h"
#include "game/CardPlayerPane.h"
#include "game/MainFrame.h"
#include "game/OperateBar.h"
#include "game/ScoreBoardPane.h"
#include "engine/resource/ResourceManager.h"
#include "platform/Gbk.h"
#include "shell/ChatPane.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace card_program_test;

class TableWindowSizesTest : public CRoundEndPictureFixture<CCardGameApp, 1280, 800>
{
protected:
    // Pixels of the area that the test takes.
    template <class Test>
    static int64_t CountPixels(const QImage& picture, const QRect& area, Test test)
    {
        int64_t count = 0;
        const QRect inside = area.intersected(picture.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                count += test(picture.pixel(x, y)) ? 1 : 0;
        return count;
    }

    // The revealed cards nobody drew, by their place from left to right.
    std::vector<CCardControl*> UndealtCards()
    {
        CCardTable* table = app.GetTableObject();
        std::vector<CCardControl*> cards;
        for (int slot = 0; slot < 84; ++slot)
            if (CCardControl* card = table->GetCard(slot);
                card && card->m_State == kCardLeftover && card->m_OwnerSeat < 0 && Visible(card->GetEntityId()))
                cards.push_back(card);
        std::sort(cards.begin(), cards.end(), [&](CCardControl* a, CCardControl* b) {
            return Engine()->Scene().GetEntity(a->GetEntityId())->GetX() <
                   Engine()->Scene().GetEntity(b->GetEntityId())->GetX();
        });
        return cards;
    }
};

// The banker's dealt hand wins: the result box, the revealed cards nobody drew in their yellow
// frame and the 胡 picture at the winner's seat. The player drags the window smaller: each
// stands where the table puts it at the new size, and the picture shows it there.
TEST_F(TableWindowSizesTest, ResizeKeepsPictures_TheRoundsEndFollowsTheWindow)
{
    CCardTable* table = PlayBankerWinAndCloseTheBox("resize_before");
    ASSERT_NE(table, nullptr) << session.Transcript();
    const QImage before = Picture(400);
    const int undealt = std::min(app.GetGameState()->RoundResult().UndealtCount(), 5);
    ASSERT_GE(undealt, 1) << "the scenario leaves no undealt card to reveal";
    ASSERT_EQ(int(UndealtCards().size()), undealt);
    static const char* const frameNames[5] = {"32 126", "64 126", "96 126", "148 126", "180 126"};
    const PictureInfo* framePicture = CResourceManager::Instance().GetPictureByName(frameNames[undealt - 1]);
    ASSERT_NE(framePicture, nullptr);
    const int32_t frameId = CResourceManager::Instance().IsPictureRegistered(frameNames[undealt - 1]);
    const int32_t huId = CResourceManager::Instance().IsPictureRegistered(platform::Utf8ToGbk("胡效果"));
    ASSERT_EQ(ImagesShowing(frameId).size(), 1u);
    ASSERT_EQ(ImagesShowing(huId).size(), 1u);
    const int32_t frameImage = ImagesShowing(frameId).front();
    const int32_t hu = ImagesShowing(huId).front();
    // The frame's yellow and the 胡 picture's red letter, also where the table is shown shrunk
    // (and its colours blend).
    // Each is looked for where the table's places put it at the window's size, not where its
    // entity stands.
    const PictureInfo* huPicture = CResourceManager::Instance().GetPicture(huId);
    ASSERT_NE(huPicture, nullptr);
    const auto areaAt = [&](EnginePoint centre, const PictureInfo& picture) {
        return LogicalToDevice(QRect(centre.x - picture.width / 2, centre.y - picture.height / 2, picture.width, picture.height));
    };
    const auto frameArea = [&] {
        return areaAt({table->GetScreenWidth() / 2 + 8, table->GetScreenHeight() / 3 + 126}, *framePicture);
    };
    const auto huArea = [&] {
        CSeatControl* winner = table->GetSeat(app.GetGameState()->GetResultWord());
        return winner ? areaAt(winner->GetEffectPos(16), *huPicture) : QRect();
    };
    const auto yellow = [](QRgb pixel) { return qRed(pixel) >= 180 && qGreen(pixel) >= 130 && qBlue(pixel) <= 120; };
    // The frame glows in a loop, dim in some of its frames: the brightest of a few pictures.
    const auto frameShows = [&](const QImage& first) {
        int64_t most = CountPixels(first, frameArea(), yellow);
        for (int look = 0; look < 8; ++look)
            most = std::max(most, CountPixels(Picture(120), frameArea(), yellow));
        return most;
    };
    const auto huShows = [&](const QImage& picture) { return CountPixels(picture, huArea(), IsNumberRed); };
    EXPECT_GT(frameShows(before), 30) << "the frame does not show before the resize";
    EXPECT_GT(huShows(before), 50) << "the 胡 picture does not show before the resize";

    for (const QSize size : {QSize(900, 650), QSize(800, 560)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        frame->showNormal();
        frame->setGeometry(40, 40, size.width(), size.height());
        const QImage shown = Picture(600);
        Save(shown, "resized_round_end_" + std::to_string(size.width()));
        const int32_t w = table->GetScreenWidth();
        const int32_t h = table->GetScreenHeight();
        // The places the round's end gives them, at the new size.
        const std::vector<CCardControl*> cards = UndealtCards();
        ASSERT_EQ(int(cards.size()), undealt);
        for (int j = 0; j < undealt; ++j) {
            CEntity* card = Engine()->Scene().GetEntity(cards[size_t(j)]->GetEntityId());
            EXPECT_EQ(card->GetX(), w / 2 + 32 * j - 16 * undealt + 25) << "undealt card " << j;
            EXPECT_EQ(card->GetY(), h / 3 + 126) << "undealt card " << j;
        }
        CEntity* frameEntity = Engine()->Scene().GetEntity(frameImage);
        EXPECT_EQ(frameEntity->GetX(), w / 2 + 8);
        EXPECT_EQ(frameEntity->GetY(), h / 3 + 126);
        CSeatControl* winner = table->GetSeat(app.GetGameState()->GetResultWord());
        ASSERT_NE(winner, nullptr);
        const EnginePoint effect = winner->GetEffectPos(16);
        CEntity* huEntity = Engine()->Scene().GetEntity(hu);
        EXPECT_EQ(huEntity->GetX(), effect.x);
        EXPECT_EQ(huEntity->GetY(), effect.y);
        // The picture shows the frame around the cards and the 胡 picture where they now stand.
        EXPECT_GT(frameShows(shown), 30) << "the frame does not show at its place";
        EXPECT_GT(huShows(shown), 50) << "the 胡 picture does not show at its place";
        // No revealed card lies over a seat's hand card.
        for (CCardControl* card : cards)
            for (int seat = 0; seat < 4; ++seat)
                for (CCardControl* hand : table->GetSeat(seat)->GetChildCards()) {
                    if (hand->m_State == kCardLeftover || hand->m_State == kCardInHand) {
                        EXPECT_FALSE(AreaOf(card->GetEntityId()).intersects(AreaOf(hand->GetEntityId())))
                            << "an undealt card lies over seat " << seat << "'s hand";
                    }
                }
    }
}

// A 640 x 480 window: the chat keeps lines of its history above the input box, the player
// list its height, and the advert pane gives way.
TEST_F(TableWindowSizesTest, SmallWindowPanes_TheAdvertGivesWayBeforeTheChat)
{
    CCardTable* table = EnterScenario("yorv", "ready-wait");
    ASSERT_NE(table, nullptr) << session.Transcript();
    auto* mainFrame = dynamic_cast<CMainFrame*>(frame.get());
    ASSERT_NE(mainFrame, nullptr);
    frame->showNormal();
    frame->setGeometry(40, 40, 640, 480);
    Picture(400);
    CChatView* chat = mainFrame->GetCardChatPane();
    ASSERT_NE(chat, nullptr);
    CAdHistoryView* advert = mainFrame->GetAdView();
    ASSERT_NE(advert, nullptr);
    // The chat pane's picture: the history's white ground above the input box.
    const QImage shown = chat->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown.save(QString(PROJECT_BINARY_DIR) + "/screenshots/table_window_640_chat.png");
    const QRect history = chat->GetChatView().geometry();
    const QRect input = chat->GetInputBox().geometry();
    EXPECT_GE(history.height(), kChatPaneMinHeight - kChatInputHeight - 4) << "the chat history has shrunk";
    EXPECT_LE(history.bottom(), input.top());
    int whiteRows = 0;
    for (int y = 0; y < shown.height(); ++y)
        whiteRows += input.contains(2, y) ? 0 : (qRed(shown.pixel(shown.width() / 2, y)) >= 240 &&
                                                 qGreen(shown.pixel(shown.width() / 2, y)) >= 240 &&
                                                 qBlue(shown.pixel(shown.width() / 2, y)) >= 240)
                                                    ? 1
                                                    : 0;
    EXPECT_GE(whiteRows, 80) << "the chat shows too little of its history";
    // The panes above gave way in order: the advert first, the player list kept its height.
    EXPECT_LT(advert->height(), kAdPaneHeight);
    EXPECT_GE(mainFrame->GetCardPlayerPane()->height(), kPlayerPaneHeight);
    EXPECT_GE(mainFrame->GetOperateBar()->height(), kOperateBarHeight);
}

}  // namespace
