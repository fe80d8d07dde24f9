// The player list as the player reads it, for the picture tests at each desktop size: the lobby
// sends rows as real tables have them (names of 12 bytes, Latin and Chinese, no nicknames, level
// names, silver of five digits, a looker-on), and every name, level, score, silver, watched
// player and column heading shows whole in the picture the list presents.
#pragma once

#include "support/TablePictureFixture.h"

#include "game/MainFrame.h"
#include "platform/ByteView.h"
#include "platform/Gbk.h"
#include "shell/GameRecords.h"
#include "shell/PlayerListPane.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace card_program_test {

struct ListedPlayer
{
    const char* nameUtf8;
    const char* levelUtf8;
    int32_t score;
    int32_t silver;
};

// Four seated players (I am chair kMyChair) and one looker-on watching my chair.
inline std::vector<uint8_t> RealisticTableData(int32_t myUser)
{
    static const ListedPlayer seated[4] = {
        {"player_10023", "中级玩家", 1280, 12345},
        {"快乐的小王子", "新手上路", -35, 98000},
        {"wangxiaoming", "高级玩家", 20460, 50210},
        {"长江三号选手", "初出茅庐", 7, 10000},
    };
    const int lookerOns = 1;
    std::vector<uint8_t> bytes(kTableDataPlayersOffset + (4 + lookerOns) * kPlayerInfoSize, 0);
    platform::ByteWriter writer(bytes);
    writer.PutI32(kRoomInfoSize + 8, 4);
    writer.PutI32(kRoomInfoSize + 12, lookerOns);
    auto place = [&bytes](const PlayerInfo& player, size_t index) {
        std::copy(player.Bytes().begin(), player.Bytes().end(),
                  bytes.begin() + std::ptrdiff_t(kTableDataPlayersOffset + index * kPlayerInfoSize));
    };
    for (int chair = 0; chair < 4; ++chair) {
        PlayerInfo player;
        player.SetUserId(chair == kMyChair ? myUser : 100 + chair);
        player.SetChair(chair);
        player.SetName(platform::Utf8ToGbk(seated[chair].nameUtf8));
        player.SetLevelName(platform::Utf8ToGbk(seated[chair].levelUtf8));
        player.SetScore(seated[chair].score);
        player.SetSilver(seated[chair].silver);
        place(player, size_t(chair));
    }
    PlayerInfo looker;
    looker.SetUserId(700);
    looker.SetChair(kMyChair);
    looker.SetLookerOnFlag(1);
    looker.SetName("guanzhong_01");
    looker.SetLevelName(platform::Utf8ToGbk("新手上路"));
    looker.SetSilver(700);
    place(looker, 4);
    return bytes;
}

template <class TCardApp, int kScreenWidth, int kScreenHeight>
class CPlayerListPictureFixture : public CTablePictureFixture<TCardApp, kScreenWidth, kScreenHeight>
{
protected:
    using Base = CTablePictureFixture<TCardApp, kScreenWidth, kScreenHeight>;

    // The horizontal reach of what is drawn in the area of the picture: the first and last
    // columns holding a pixel other than the area's commonest colour (its ground).
    static std::pair<int, int> InkReach(const QImage& picture, const QRect& area)
    {
        std::map<QRgb, int> colours;
        const QRect inside = area.intersected(picture.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++colours[picture.pixel(x, y)];
        QRgb ground = 0;
        int most = -1;
        for (const auto& [colour, count] : colours)
            if (count > most) {
                ground = colour;
                most = count;
            }
        int first = -1, last = -1;
        for (int x = inside.left(); x <= inside.right(); ++x)
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                if (!SameColour(picture.pixel(x, y), ground)) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
        return {first, last};
    }

    // The lobby's realistic rows come in; then every text of the columns named (by heading)
    // shows whole: the picture draws the whole width of each text and of the column's heading;
    // every column lies inside the list without a scroll bar.
    void ExpectPlayerListReadable(const std::string& name, const std::vector<std::string>& wholeUtf8)
    {
        CCardTable* table = this->EnterScenario("yorv", "ready-wait");
        ASSERT_NE(table, nullptr) << this->session.Transcript();
        auto* mainFrame = dynamic_cast<CMainFrame*>(this->frame.get());
        ASSERT_NE(mainFrame, nullptr);
        auto* pane = dynamic_cast<CGamePlayerView*>(mainFrame->GetPlayerPane());
        ASSERT_NE(pane, nullptr);
        this->frame->OnCopyData(COPYDATA_TABLE_DATA, EncipherAsLobby(this->app, RealisticTableData(kMyUser)));
        CColumnListCtrl& list = pane->GetList();
        ASSERT_TRUE(this->RunUntil([&] { return list.GetItemCount() == 5; })) << list.GetItemCount();
        this->Picture(400);
        const QImage shown = list.grab().toImage().convertToFormat(QImage::Format_RGB32);
        this->Save(shown, name + "_player_list");
        EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
        QHeaderView* header = list.header();
        const QPoint viewportAt = list.viewport()->mapTo(&list, QPoint(0, 0));
        const QPoint headerAt = header->mapTo(&list, QPoint(0, 0));
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            const int left = header->sectionViewportPosition(column);
            const int width = header->sectionSize(column);
            const std::string heading = platform::GbkToUtf8(list.GetColumnText(column));
            SCOPED_TRACE(heading);
            EXPECT_LE(left + width, list.viewport()->width());
            EXPECT_GT(width, 0);
            if (std::find(wholeUtf8.begin(), wholeUtf8.end(), heading) == wholeUtf8.end())
                continue;
            bool filled = false;
            for (int row = 0; row < list.GetItemCount(); ++row) {
                QTreeWidgetItem* item = list.topLevelItem(row);
                const QString text = item->text(column);
                if (text.isEmpty())
                    continue;
                filled = true;
                const int advance = QFontMetrics(item->font(column)).horizontalAdvance(text);
                const QRect rowRect = list.visualItemRect(item);
                // In the first column the portrait stands before the name.
                const int textLeft =
                    left + (column == 0 && !item->icon(0).isNull() ? list.iconSize().width() + 2 : 0);
                const QRect cell(viewportAt + QPoint(textLeft, rowRect.top() + 1),
                                 QSize(left + width - textLeft, rowRect.height() - 2));
                const auto [first, last] = InkReach(shown, cell);
                EXPECT_GE(last - first + 1, advance - 2)
                    << "row " << row << " '" << text.toStdString() << "' shows " << last - first + 1
                    << " of its " << advance << " pixels in a column of " << width;
            }
            EXPECT_TRUE(filled);
            const int advance = header->fontMetrics().horizontalAdvance(QString::fromStdString(heading));
            // Inside the section's own lines at its edges.
            const QRect cell(headerAt + QPoint(left + 3, 2), QSize(width - 6, header->height() - 4));
            const auto [first, last] = InkReach(shown, cell);
            EXPECT_GE(last - first + 1, advance - 2) << "the heading shows " << last - first + 1 << " of its "
                                                     << advance << " pixels in a column of " << width;
        }
    }
};

} // namespace card_program_test
