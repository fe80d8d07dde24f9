// The advert and score-board pane of the right column: a tab strip with the advert page and
// the score board. The board shows each seat's name, last round and total in silver over the
// board picture; chosen, it stays five seconds and the advert tab comes back.
#pragma once

#include "shell/GameFormView.h"

#include <QFont>
#include <QPixmap>
#include <QTabBar>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CHtmlCtrl;
class IHttpClient;
class QTimer;

constexpr int kScoreBoardTabs = 2;
constexpr int kAdvertTab = 0;
constexpr int kScoreBoardTab = 1;
constexpr int kScoreBoardSeats = 4;
constexpr int kScoreBoardShowMs = 5000;
// The board picture's own size.
constexpr int kScoreBoardPictureWidth = 339;
constexpr int kScoreBoardPictureHeight = 172;
// The board picture among the program's bitmaps.
constexpr int kScoreBoardPictureId = 287;
constexpr uint32_t kScoreBoardBackground = 0x6B6B2E;  // 0x00BBGGRR

class CAdHistoryView : public CGameFormView
{
    Q_OBJECT

public:
    // The client fetches the advert page (not owned; null: the program's default).
    explicit CAdHistoryView(CGameApp& app, QWidget* parent = nullptr, IHttpClient* client = nullptr);
    ~CAdHistoryView() override;

    void OnInitialUpdate() override;
    // The advert page's address from the frame.
    void OnAdvertUrl(const std::string& url);
    // One seat's round result: last round := value, total += value. Other seats are ignored.
    void SetScore(int seat, int32_t value);
    // The table's rebuild sets both rows from the snapshot.
    void SetScores(const std::array<int32_t, kScoreBoardSeats>& lastRound,
                   const std::array<int32_t, kScoreBoardSeats>& totals);
    void SetPlayerName(int seat, const std::string& gbkName);
    // The board picture (the program's resource); without one the board is the plain colour.
    void SetBoardPicture(const QPixmap& picture) { m_board = picture; update(); }
    bool HasBoardPicture() const { return !m_board.isNull(); }

    // A tab was chosen (by the user or a caller).
    void OnTabSelected(int index);
    // The board's timer ran out.
    void OnBoardTimer();

    int ActiveTab() const { return m_nActiveTab; }
    bool IsBoardTimerRunning() const;
    int32_t LastRound(int seat) const;
    int32_t Total(int seat) const;
    std::string PlayerName(int seat) const;
    QTabBar& GetTabBar() { return m_tabs; }
    CHtmlCtrl* GetHtmlCtrl() { return m_html.get(); }
    const std::string& AdvertUrl() const { return m_advertUrl; }

    // The name as the board draws it: cut five characters at a time before "..." until it
    // fits the width.
    static QString FitName(const QString& name, int maxWidth, const QFontMetrics& metrics);

protected:
    void OnSize(int32_t width, int32_t height, bool changed) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LayoutPage();
    // The program's board picture, once; the plain colour (and a log line) without it.
    void LoadBoardPicture();

    QTabBar m_tabs;
    std::unique_ptr<CHtmlCtrl> m_html;
    QTimer* m_timer = nullptr;
    int32_t m_nActiveTab = kAdvertTab;
    QPixmap m_board;
    std::array<std::string, kScoreBoardSeats> m_names;
    std::array<int32_t, kScoreBoardSeats> m_lastRound{};
    std::array<int32_t, kScoreBoardSeats> m_totals{};
    QFont m_boldFont;
    std::string m_advertUrl;
};
