// The window that shows one player's record as the lobby sent it: portrait, name, wealth, score,
// statistics and relations. Made once and kept: closing hides it, and every new record from the
// lobby fills it again.
#pragma once

#include "shell/GameRecords.h"

#include <QDialog>
#include <QPixmap>

#include <map>
#include <string>

class CGameApp;
class CLinkLabel;
class QLabel;
class QLineEdit;

// What the dialog needs of the program; CGameAppPlayerDetailHost fills it from the application.
class IPlayerDetailHost
{
public:
    virtual ~IPlayerDetailHost() = default;
    // The lobby's portrait folder, GBK, with its trailing separator.
    virtual std::string GetPortraitDir() = 0;
    // Asks the lobby to send this user's record again.
    virtual void ShowUserInLobby(int32_t userId) = 0;
};

class CGameAppPlayerDetailHost : public IPlayerDetailHost
{
public:
    explicit CGameAppPlayerDetailHost(CGameApp& app) : m_app(app) {}
    std::string GetPortraitDir() override;
    void ShowUserInLobby(int32_t userId) override;

private:
    CGameApp& m_app;
};

class CPlayerDetailDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTemplateId = 146;
    static constexpr int kDefaultPortraitIcon = 151;
    static constexpr int kLinkSound = 29010;
    static constexpr int kPortraitSide = 32;
    // Portrait pixels of this colour (0x00BBGGRR) are left transparent.
    static constexpr uint32_t kPortraitMaskColour = 8421376;
    static constexpr int kCloseLabelId = 1034;
    static constexpr int kRefreshLabelId = 1035;
    // The fields, by their template ids.
    enum Field : int
    {
        kName = 1040,
        kNickName = 1042,
        kWealthTitle = 1043,
        kSilver = 1044,
        kExperience = 1045,
        kNetSpeed = 1046,
        kLevel = 1047,
        kDisconnectRate = 1048,
        kScore = 1049,
        kWins = 1050,
        kLosses = 1051,
        kDraws = 1052,
        kWinRate = 1053,
        kFriend = 1054,
        kUnwelcome = 1055,
        kWatching = 1056,
    };

    // The host must outlive the dialog.
    explicit CPlayerDetailDlg(IPlayerDetailHost& host, QWidget* parent = nullptr);
    ~CPlayerDetailDlg() override;

    // Copies the record, loads the portrait and fills every field.
    void SetPlayer(const PlayerInfo& player);
    const PlayerInfo& GetPlayer() const { return m_player; }

    void OnClose();
    void OnRefresh();

    // The dialog's parts (tests, and the skin).
    // A field's text in GBK; empty for an id that is no field.
    std::string FieldText(int fieldId) const;
    QLineEdit* FieldEdit(int fieldId) const;
    CLinkLabel* CloseLabel() const { return m_closeLabel; }
    CLinkLabel* RefreshLabel() const { return m_refreshLabel; }
    const QPixmap& Portrait() const { return m_portrait; }

public slots:
    // Escape and the window's Close hide the dialog.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadPortrait();
    void SetField(int fieldId, const std::string& gbkText);

    IPlayerDetailHost& m_host;
    PlayerInfo m_player;
    QPixmap m_portrait;
    std::map<int, QLineEdit*> m_fields;
    CLinkLabel* m_refreshLabel = nullptr;
    CLinkLabel* m_closeLabel = nullptr;
};
