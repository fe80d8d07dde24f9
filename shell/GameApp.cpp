// The framework application: hand-over, seat and looker-on tables, paths and lobby reports.
#include "shell/GameApp.h"

#include "comm/ZrlLog.h"
#include "comm/ZrlStages.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "shell/ClientUtil.h"
#include "shell/GameConnection.h"
#include "shell/MessageBoxProvider.h"
#include "shell/HandOver.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// The folder part of a GBK path, with its trailing separator; a 0x5C byte that is the second
// half of a double-byte character is not a separator.
std::string GbkDirectoryOf(std::string_view path)
{
    // Holds the index of the last separator seen, npos while there is none. The scan must run
    // forwards: from the end nobody could tell whether a 0x5C byte stands alone or closes a
    // double-byte character.
    size_t cut = std::string_view::npos;
    for (size_t i = 0; i < path.size();) {
        auto c = static_cast<unsigned char>(path[i]);
        if (platform::IsGbkLeadByte(c) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (c == '\\' || c == '/')
            cut = i;
        ++i;
    }
    // A bare file name has no folder part. The empty result makes whatever a caller appends a
    // relative path.
    if (cut == std::string_view::npos)
        return std::string();
    return std::string(path.substr(0, cut + 1));
}

// 32 hexadecimal digits into 16 key bytes; false for anything else.
bool ParseKeyText(std::string_view text, std::array<uint8_t, 16>& key)
{
    // The length test comes first because the loop below reads text[0] to text[31] without a
    // further check.
    if (text.size() != 32)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Digits are gathered in a local array so that a bad one halfway leaves the caller's key
    // untouched; LoadKeySettings relies on this to keep its default.
    std::array<uint8_t, 16> parsed{};
    for (size_t i = 0; i < 16; ++i) {
        int high = nibble(text[2 * i]);
        int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The first digit of a pair is the high half: "a7" gives 10 * 16 + 7 = 167.
        parsed[i] = uint8_t(high * 16 + low);
    }
    key = parsed;
    return true;
}

}  // namespace

// Table and chair start at -1, as 0 is a real chair number (SetTableData matches seated records to
// chairs from 0 up).
CGameApp::CGameApp(std::string shortName, int32_t defaultPort, int32_t ownMajor, int32_t ownMinor)
    : m_ownMajor(ownMajor), m_ownMinor(ownMinor), m_defaultPort(defaultPort), m_shortName(std::move(shortName))
{
    m_handOver.tableNo = -1;
    m_handOver.chair = -1;
}

// The new process is started only as this object goes away. Virtual calls made from here reach
// this class's versions, since any derived part is already destroyed.
CGameApp::~CGameApp()
{
    if (m_restartOnExit)
        RestartSelf();
}

bool CGameApp::IsGamePlaying() const
{
    if (!m_frame)
        return false;
    IGameTablePane* table = m_frame->GetTablePane();
    return table && table->IsGameClockRunning();
}

// These defaults are null, zero or empty, so callers in this class test what GetConnection returns
// and skip the network part when it is null.
CGameNotifyHandler* CGameApp::GetNotifyHandler() { return nullptr; }
CGameSkin* CGameApp::GetSkin() { return nullptr; }
CGameConnection* CGameApp::GetConnection() { return nullptr; }
int32_t CGameApp::GetEnterOption() const { return 0; }
std::span<uint8_t> CGameApp::GetGameDataBuffer() { return {}; }
void CGameApp::PlaySoundEffect(int32_t, uint32_t) {}
int32_t CGameApp::ReservedHook() { return 0; }

// Changes the stored hand-over record itself before the line is built from it, so the marks stay
// set afterwards. The lobby link is passed on to the new process.
bool CGameApp::RestartSelf()
{
    m_handOver.rejoining = 1;
    m_handOver.lookerOn = 0;
    // The whole line is one argument: no shell ever splits or interprets it.
    return LaunchProgram(GetExeDir() + m_shortName, {BuildRestartLine(m_handOver)}, true, true);
}

// True means only that the process was started. The lobby gets no arguments and does not inherit
// the link descriptor.
bool CGameApp::StartLobby()
{
    std::string lobby = GetLobbyExePath();
    if (lobby.empty()) {
        ZrlLogWrite("lobby program path is not set; the lobby cannot be started");
        return false;
    }
    return LaunchProgram(lobby, {}, false, false);
}

// The order matters: the leave message needs the connection still open, so Disconnect comes last.
// The table pane is told in between, whether or not there is a connection.
void CGameApp::LeaveTable()
{
    if (CGameConnection* connection = GetConnection())
        connection->SendLeave(GetMyUserId(), GetMyChair());
    if (m_frame)
        if (IGameTablePane* table = m_frame->GetTablePane())
            table->OnTableOver();
    Disconnect();
}

bool CGameApp::StartSelfWithArgs(const std::string& arguments)
{
    m_handOver.rejoining = 1;
    m_handOver.lookerOn = 0;
    return LaunchProgram(GetExeDir() + m_shortName, {arguments}, true, true);
}

// Without a message box provider nobody can answer, so the text goes to the log and the result is
// the one UnansweredResult gives for the style.
int CGameApp::ShowGameMessageBox(const std::string& text, int countdownSeconds, int style)
{
    if (!m_messageBoxes) {
        ZrlLogPrintf("message: %s", text.c_str());
        return UnansweredResult(style);
    }
    GameMessageRequest request;
    request.text = text;
    request.okCaption = GBK_TEXT("确定");
    request.cancelCaption = GBK_TEXT("取消");
    request.windowTitle = m_handOver.windowTitle;
    request.countdownSeconds = countdownSeconds;
    request.style = style;
    return m_messageBoxes->Show(request).result;
}

// Answers no after logging the question; with this answer ParseHandOver does not start the lobby.
bool CGameApp::AskYesNo(const std::string& text)
{
    ZrlLogPrintf("question: %s", text.c_str());
    return false;
}

void CGameApp::SetWaitCursor(bool) {}
// Returning false here makes LoadPortraits fall back to AddDefaultPortrait for each chair.
bool CGameApp::AddPortraitFromFile(const std::string&) { return false; }
void CGameApp::AddDefaultPortrait() {}
void CGameApp::ClearPortraits() {}
// The leading :: picks the free function of the same name; without it the method would call itself
// without end.
std::string CGameApp::GetMachineId() { return ::GetMachineId(); }
std::string CGameApp::GetLobbyExePath() { return ::GetLobbyExePath(); }

bool CGameApp::LaunchProgram(const std::string& gbkProgram, const std::vector<std::string>& arguments, bool,
                             bool keepLobbyLink)
{
    // Shown maximised or normally is the started program's own choice here.
    platform::StartOptions options;
    int64_t link = m_handOver.lobbyWindow;
    // The link number is used as a descriptor. 0 to 2 are the standard streams and are not passed
    // on as a link, and a value above the int range would be changed by the cast. A link of 7 is
    // listed as the pair {7, 7}.
    if (keepLobbyLink && link > 2 && link <= std::numeric_limits<int>::max())
        options.keepDescriptors.push_back({int(link), int(link)});
    if (platform::StartProcess(gbkProgram, arguments, options) == 0) {
        ZrlLogPrintf("%s could not be started", gbkProgram.c_str());
        return false;
    }
    return true;
}

// A stand-alone program needs no line and keeps its hand-over record as it is. After a bad line
// the result is false even if the lobby was started, so this run does not go on.
bool CGameApp::ParseHandOver(std::string_view commandLine)
{
    if (m_standAlone)
        return true;
    if (!ParseHandOverLine(commandLine, m_defaultPort, m_handOver)) {
        ZrlLogWrite("hand-over line has fewer than 9 fields");
        if (AskYesNo(GBK_TEXT("该程序必须从游戏大厅中启动,是否启动游戏大厅？")))
            StartLobby();
        return false;
    }
    return true;
}

// Needs the hand-over record filled first, because the block is checked against the user id, chair
// and looker-on flag in it. On false the previous table stays in force. The working copy is
// allocated once and reused by later calls.
bool CGameApp::SetTableData(std::span<const uint8_t> payload)
{
    // Every check runs on a copy; the records change only when all of them pass.
    if (!m_incomingTableData)
        m_incomingTableData = std::make_unique<LobbyTableData>();
    // Parse overwrites every field it succeeds with, so nothing of an earlier record remains.
    LobbyTableData* data = m_incomingTableData.get();
    std::string error;
    if (!data->Parse(payload, &error)) {
        ZrlLogPrintf("table data refused: %s (%zu bytes)", error.c_str(), payload.size());
        return false;
    }
    // Record i must sit on chair i, since GetSeated and LoadPortraits use the chair as the index.
    // Records on chairs 0 and 2 are refused at i = 1.
    for (int i = 0; i < data->seatedCount; ++i) {
        if (data->seated[size_t(i)].Chair() != i) {
            ZrlLogPrintf("table data refused: seated record %d is on chair %d", i, data->seated[size_t(i)].Chair());
            return false;
        }
    }
    const PlayerInfo* me = nullptr;
    // An own id of 0 would match a free slot, so the search is skipped, me stays null and the
    // block is refused.
    int32_t myId = m_handOver.myUserId;
    if (myId != 0) {
        for (int i = 0; i < data->seatedCount && !me; ++i)
            if (data->seated[size_t(i)].UserId() == myId)
                me = &data->seated[size_t(i)];
        for (int i = 0; i < data->lookerOnCount && !me; ++i)
            if (data->lookerOns[size_t(i)].UserId() == myId)
                me = &data->lookerOns[size_t(i)];
    }
    if (!me || me->LookerOnFlag() != m_handOver.lookerOn || me->Chair() != m_handOver.chair) {
        ZrlLogWrite("table data refused: my own record is missing or not in my place");
        return false;
    }
    // The looker-on slots are replaced too: someone added by AddLookerOn who is not in this block
    // is gone afterwards. No looker-on count is kept, as the searches go through every slot.
    m_room = data->room;
    m_table = data->table;
    m_seated = data->seated;
    m_lookerOns = data->lookerOns;
    m_seatedCount = data->seatedCount;
    return true;
}

// True is given once, for the first block that passes, so that the table is entered a single time.
// A later good block still renews the records but returns false; false alone therefore does not
// mean the block was refused.
bool CGameApp::AcceptTableData(std::span<const uint8_t> payload)
{
    if (!SetTableData(payload))
        return false;
    if (m_tableDataAccepted) {
        ZrlLogWrite("table data updated; the table was entered already");
        return false;
    }
    m_tableDataAccepted = true;
    return true;
}

bool CGameApp::DecipherLobbyData(std::span<const uint8_t> payload, std::vector<uint8_t>& out) const
{
    out.clear();
    // AES works on blocks of 16 bytes, so a shorter tail is dropped: 40 bytes give 32, and fewer
    // than 16 give 0 and fail.
    size_t whole = payload.size() / 16 * 16;
    if (whole == 0)
        return false;
    CZrlAesStage stage;
    size_t length = 0;
    // The first run has no output buffer and serves to learn the length; the second one deciphers
    // into a buffer of that size.
    stage.Run(m_lobbyDataKey.data(), 128, payload.first(whole), nullptr, length, ZRL_CIPHER_AES | ZRL_DECODE);
    if (length < whole)
        return false;
    std::vector<uint8_t> buffer(length);
    if (!stage.Run(m_lobbyDataKey.data(), 128, payload.first(whole), buffer.data(), length,
                   ZRL_CIPHER_AES | ZRL_DECODE))
        return false;
    // The stage's output carries one block more than was enciphered; it holds nothing.
    buffer.resize(whole);
    // Filled only after everything succeeded. As out was cleared at the start, a caller sees an
    // empty vector on failure.
    out = std::move(buffer);
    return true;
}

int CGameApp::AddLookerOn(const PlayerInfo& player)
{
    // One slot per user: a user who joins again keeps his slot and his record is renewed, so
    // that repeated joins cannot fill the table's looker-on slots and one leave frees it.
    if (const int own = FindLookerOnSlot(player.UserId()); own >= 0) {
        m_lookerOns[size_t(own)] = player;
        return own;
    }
    for (size_t i = 0; i < m_lookerOns.size(); ++i) {
        if (m_lookerOns[i].IsFree()) {
            m_lookerOns[i] = player;
            return int(i);
        }
    }
    ZrlLogPrintf("looker-on %d dropped: every slot is taken", player.UserId());
    return -1;
}

// The test for 0 keeps a free slot from being taken for a user's; AddLookerOn would otherwise
// overwrite it as a renewed record.
int CGameApp::FindLookerOnSlot(int32_t userId) const
{
    if (userId == 0)
        return -1;
    for (size_t i = 0; i < m_lookerOns.size(); ++i)
        if (m_lookerOns[i].UserId() == userId)
            return int(i);
    return -1;
}

// The record is emptied in place. m_seatedCount stays and nobody moves up, so the other players
// keep their chair as index.
bool CGameApp::ClearPlayer(int32_t userId)
{
    PlayerInfo* player = FindPlayer(userId);
    if (!player)
        return false;
    player->Clear();
    return true;
}

void CGameApp::LoadPortraits()
{
    // The lists hold the portraits of the table's current seats, index = chair: a later
    // table-data block starts them anew, or a new player would show the old one's face.
    ClearPortraits();
    m_portraitCount = 0;
    std::string dir = GetPortraitDir();
    // Each chair adds exactly one portrait, its own file or the default, or the faces of later
    // chairs would shift. Portrait number 12 is looked for as "12_0.bmp".
    for (int chair = 0; chair < m_seatedCount; ++chair) {
        std::string file = dir + std::to_string(m_seated[size_t(chair)].PortraitNo()) + "_0.bmp";
        if (!(platform::FileExists(file) && AddPortraitFromFile(file)))
            AddDefaultPortrait();
        ++m_portraitCount;
    }
}

void CGameApp::NotifyLobbyGameWindow(int64_t gameWindow)
{
    // The window is recorded before the tests, so this happens in stand-alone runs as well.
    SetCommFrame(gameWindow);
    if (m_standAlone || !m_lobby || !m_lobby->IsAlive())
        return;
    m_lobby->SendMessageTimeout(WM_LOBBY_GAMEWND, gameWindow, m_handOver.tableNo, kLobbyReportTimeoutMs);
}

GameExitReport CGameApp::BuildExitReport(int64_t gameWindow) const
{
    GameExitReport report;
    report.gameWindow = gameWindow;
    report.myUserId = m_handOver.myUserId;
    report.tableNo = m_handOver.tableNo;
    report.chair = m_handOver.chair;
    report.requiredMajor = m_requiredMajor;
    report.lookerOn = m_handOver.lookerOn;
    report.droppedWhilePlaying = m_droppedWhilePlaying;
    report.gameId = m_handOver.gameId;
    report.requiredMinor = m_requiredMinor;
    return report;
}

void CGameApp::NotifyLobby(int64_t gameWindow)
{
    // No exit is reported when a restart is due, since the destructor then starts the program
    // again.
    if (m_restartOnExit || m_standAlone)
        return;
    std::array<uint8_t, kGameExitReportSize> bytes = BuildExitReport(gameWindow).Encode();
    uint32_t kind = m_droppedWhilePlaying ? COPYDATA_GAME_DROPPED : COPYDATA_GAME_EXIT;
    if (!m_lobby || !m_lobby->IsAlive())
        return;
    m_lobby->SendCopyData(kind, gameWindow, bytes, kLobbyReportTimeoutMs);
}

bool CGameApp::PostToLobby(uint32_t number, int64_t wParam, int64_t lParam)
{
    if (m_standAlone || !m_lobby || !m_lobby->IsAlive())
        return false;
    return m_lobby->PostMessage(number, wParam, lParam);
}

void CGameApp::Disconnect()
{
    if (CGameConnection* connection = GetConnection())
        connection->Disconnect();
}

void CGameApp::AppendChatText(const std::string& text)
{
    if (!m_frame)
        return;
    if (IGameChatPane* chat = m_frame->GetChatPane())
        chat->AppendMarkup(text);
}

PlayerInfo* CGameApp::FindPlayer(int32_t userId)
{
    // The cast to const selects the other overload; without it this one would call itself. Taking
    // const off the result is allowed because this object is not const here.
    return const_cast<PlayerInfo*>(static_cast<const CGameApp*>(this)->FindPlayer(userId));
}

const PlayerInfo* CGameApp::FindPlayer(int32_t userId) const
{
    // Id 0 marks a free slot; it names nobody.
    if (userId == 0)
        return nullptr;
    // Seated players are searched first, so an id present in both lists yields the seated record.
    // The pointer leads into the stored tables, whose contents change with the next accepted
    // block.
    for (const PlayerInfo& player : m_seated)
        if (player.UserId() == userId)
            return &player;
    for (const PlayerInfo& player : m_lookerOns)
        if (player.UserId() == userId)
            return &player;
    return nullptr;
}

// For a looker-on this is the chair in his record, so a result of 0 or more does not prove that
// the user is seated; IsWatcher tells the two apart.
int32_t CGameApp::GetChairOf(int32_t userId) const
{
    const PlayerInfo* player = FindPlayer(userId);
    return player ? player->Chair() : -1;
}

int32_t CGameApp::GetPortraitOf(int32_t userId) const
{
    const PlayerInfo* player = FindPlayer(userId);
    return player ? player->PortraitNo() : 0;
}

bool CGameApp::IsFriend(int32_t userId) const
{
    const PlayerInfo* player = FindPlayer(userId);
    return player && player->IsFriend();
}

bool CGameApp::IsUnwelcome(int32_t userId) const
{
    const PlayerInfo* player = FindPlayer(userId);
    return player && player->IsUnwelcome();
}

bool CGameApp::IsKnown(int32_t userId) const
{
    const PlayerInfo* player = FindPlayer(userId);
    return player && player->IsKnown();
}

bool CGameApp::IsHighlighted(int32_t userId) const
{
    const PlayerInfo* player = FindPlayer(userId);
    return player && player->IsHighlighted();
}

std::string CGameApp::GetUserName(int32_t userId) const
{
    const PlayerInfo* player = FindPlayer(userId);
    return player ? player->Name() : std::string();
}

std::string CGameApp::GetShownUserName(int32_t userId) const
{
    std::string name = GetUserName(userId);
    return name.empty() ? GBK_TEXT("用户") + std::to_string(userId) : name;
}

std::string CGameApp::GetUserDisplayName(int32_t userId) const
{
    const PlayerInfo* player = FindPlayer(userId);
    return player ? player->DisplayName() : std::string();
}

bool CGameApp::IsWatcher(int32_t userId) const
{
    if (userId == 0)
        return false;
    for (const PlayerInfo& player : m_seated)
        if (player.UserId() == userId)
            return false;
    for (const PlayerInfo& player : m_lookerOns)
        if (player.UserId() == userId)
            return true;
    return false;
}

// The limit is the table's capacity, not m_seatedCount, so an unoccupied chair yields a record
// with id 0 rather than null.
const PlayerInfo* CGameApp::GetSeated(int32_t chair) const
{
    if (chair < 0 || chair >= kMaxSeated)
        return nullptr;
    return &m_seated[size_t(chair)];
}

// Takes the slot numbers AddLookerOn returns, so its -1 for a full table gives null here.
PlayerInfo* CGameApp::GetLookerOnSlot(int slot)
{
    if (slot < 0 || slot >= kMaxLookerOns)
        return nullptr;
    return &m_lookerOns[size_t(slot)];
}

std::string CGameApp::GetPlayerName(int32_t chair) const
{
    const PlayerInfo* player = GetSeated(chair);
    return player ? player->Name() : std::string();
}

std::string CGameApp::GetPlayerDisplayName(int32_t chair) const
{
    const PlayerInfo* player = GetSeated(chair);
    return player ? player->DisplayName() : std::string();
}

bool CGameApp::IsLeaveForbidden() const
{
    return (uint32_t(m_room.RoomFlags()) & RoomInfo::kLeaveForbiddenFlag) != 0;
}

void CGameApp::SetRequiredVersion(int32_t major, int32_t minor)
{
    m_requiredMajor = major;
    m_requiredMinor = minor;
}

std::string CGameApp::GetExeDir() const { return platform::ProgramDirGbk(); }

std::string CGameApp::GetTempDir() const
{
    std::string dir = GetExeDir() + "temp/";
    std::error_code ignored;
    // A failure to create the folder is ignored and the path is returned all the same; whoever
    // opens a file there has to handle the error.
    std::filesystem::create_directories(platform::NativePath(dir), ignored);
    return dir;
}

std::string CGameApp::GetGameIniPath() const { return GetExeDir() + m_shortName + ".ini"; }

std::string CGameApp::GetSkinPathSetting() const
{
    return platform::GetProfileString("SKIN", "Path", "", 260, GetGameIniPath());
}

void CGameApp::LoadKeySettings()
{
    std::string ini = GetGameIniPath();
    struct Setting
    {
        const char* key;
        // A reference to the member key, so ParseKeyText writes straight into it.
        std::array<uint8_t, 16>& target;
    };
    const Setting settings[] = {{"SessionKey", m_sessionKey}, {"LobbyKey", m_lobbyDataKey}};
    for (const Setting& setting : settings) {
        // The limit of 64 is above the 32 digits needed, so that an overlong value is refused for
        // its length instead of being cut to one that fits.
        std::string text = platform::GetProfileString("SECURITY", setting.key, "", 64, ini);
        if (text.empty())
            continue;
        // The value itself never goes to the log.
        if (!ParseKeyText(text, setting.target))
            ZrlLogPrintf("setting %s of section SECURITY is not 32 hexadecimal digits; the default key stays",
                         setting.key);
    }
}

// With no lobby path set this is empty, and the lobby's ini, settings and portrait paths built on
// it become relative to the current directory.
std::string CGameApp::GetLobbyDir() { return GbkDirectoryOf(GetLobbyExePath()); }

std::string CGameApp::GetLobbyIniPath() { return GetLobbyDir() + "Lobrenta.ini"; }

// User 1234 gets temp\1234.dat under the lobby's folder. Unlike GetTempDir, this does not create
// the folder.
std::string CGameApp::GetUserSettingsPath()
{
    return GetLobbyDir() + "temp\\" + std::to_string(m_handOver.myUserId) + ".dat";
}

// The closing separator is needed, as LoadPortraits appends the file name directly.
std::string CGameApp::GetPortraitDir() { return GetLobbyDir() + "Share\\Image\\portrait\\"; }
