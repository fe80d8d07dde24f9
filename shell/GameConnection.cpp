// The server session: connect, greeting, cipher, the blocking request and the framework's
// requests.
#include "shell/GameConnection.h"

#include "comm/ZrlLog.h"
#include "comm/ZrlStages.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "shell/GameApp.h"
#include "shell/ReplyCodes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kConnectTimeoutSeconds = 10;
constexpr int kProxyConnectTimeoutSeconds = 10;
constexpr int kAttachConnectTimeoutSeconds = 5;
constexpr int kGreetingTimeoutMs = 10000;
constexpr int kDefaultMaxChunk = 4000;

// Shows the wait cursor for the life of a blocking call.
class CWaitCursor
{
public:
    // Blocking calls can nest, as when CheckVersion calls Request, so SetWaitCursor(true) may
    // arrive twice before the two matching false calls.
    explicit CWaitCursor(CGameApp& app) : m_app(app) { m_app.SetWaitCursor(true); }
    ~CWaitCursor() { m_app.SetWaitCursor(false); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    CGameApp& m_app;
};

void WipeText(std::string& text)
{
    // Overwrite through a volatile pointer so the wipe is not optimised away.
    volatile char* bytes = text.data();
    // The bytes are overwritten before clear(), because clear() sets the size to 0 and the loop
    // would then have nothing to run over.
    for (size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
    text.clear();
}

}  // namespace

// The application is kept by reference and asked for ids, keys and buffers during the calls below,
// so it must outlive them.
CGameConnection::CGameConnection(CGameApp& app, const uint8_t* key, int keyBits, int cipherFlags, int compressFlags)
    : CZrlSocket(key, keyBits, cipherFlags, compressFlags, 1, kDefaultMaxChunk), m_app(app)
{
}

CGameConnection::~CGameConnection() { ForgetProxyPassword(); }

void CGameConnection::SetSessionCipher()
{
    // 128 is the key length in bits and matches the 16 bytes of kSessionKeySize; the two have to
    // change together.
    SetCodec(m_app.GetSessionKey().data(), 128, ZRL_CIPHER_AES, 0);
}

void CGameConnection::Disconnect()
{
    // After a proxy connect the connector has handed its socket to the connection, so the
    // shared socket is closed exactly once, by the connection.
    m_proxyConnector.Close();
    Close();
}

void CGameConnection::ForgetProxyPassword() { WipeText(m_proxy.password); }

// Opens a tunnel to host:port through the proxy in m_proxy and returns its socket, which then
// belongs to the caller, or -1 when the proxy could not get through. Whatever the connector still
// held from an earlier attempt is closed first.
int CGameConnection::ConnectThroughProxy(const std::string& host, int port, int timeoutSeconds)
{
    m_proxyConnector.Close();
    bool up = m_proxyConnector.ConnectViaProxy(host, port, m_proxy.kind, m_proxy.host, m_proxy.port, m_proxy.user,
                                               m_proxy.password, timeoutSeconds);
    // The connector's own copy of the logon goes as soon as the tunnel is up or has failed.
    m_proxyConnector.SetProxy(m_proxy.kind, m_proxy.host, m_proxy.port);
    if (!up) {
        ZrlLogPrintf("proxy %s:%d could not reach %s:%d (error %d)", m_proxy.host.c_str(), m_proxy.port,
                     host.c_str(), port, m_proxyConnector.GetProxyError());
        m_proxyConnector.Close();
        return -1;
    }
    // From here the connection owns the socket and closes it once.
    return m_proxyConnector.Detach();
}

// Drops the present connection before trying the new one, so a failure leaves the session
// disconnected. Through a proxy it first gets a tunnel socket and attaches to it; otherwise it
// connects directly. Both ways wait up to kGreetingTimeoutMs for the same server greeting. error
// is written only when the proxy cannot reach the server.
bool CGameConnection::Connect(const std::string& connectionName, const std::string& host, int port, int& error)
{
    CWaitCursor wait(m_app);
    Close();
    bool connected = false;
    if (m_proxy.need) {
        int socket = ConnectThroughProxy(host, port, kProxyConnectTimeoutSeconds);
        // The password was needed for this connect only.
        ForgetProxyPassword();
        if (socket < 0) {
            error = 1;
            return false;
        }
        connected = Attach(socket, 0, m_notifyThread, 0, kServerGreeting, kServerGreetingLength, kGreetingTimeoutMs,
                           nullptr, 0, kAttachConnectTimeoutSeconds);
        // A failed attach has closed the socket it took over.
    } else {
        // A direct connect has no use for the password, so it is not kept in memory either.
        ForgetProxyPassword();
        // The ten arguments select the socket-level overload; this is not a recursive call.
        connected = Connect(host.c_str(), port, kConnectTimeoutSeconds, 0, m_notifyThread, 0,
                                        kServerGreeting, kServerGreetingLength, kGreetingTimeoutMs, 0);
    }
    if (!connected) {
        ZrlLogPrintf("connect to %s:%d failed", host.c_str(), port);
        return false;
    }
    // Recorded only after success, so a failed connect leaves the values of the last good one.
    m_serverPort = port;
    m_connectionName = std::string(GbkPrefix(connectionName, 31));
    m_serverHost = std::string(GbkPrefix(host, 31));
    return true;
}

// Replaces all proxy settings at once from section PROXY. With no Need entry the value is 0 and
// Connect goes directly; a missing Port gives 1080. The old password is wiped before the new
// settings are moved in.
void CGameConnection::LoadProxySettings(const std::string& iniPath)
{
    ForgetProxyPassword();
    ProxySettings settings;
    settings.need = platform::GetProfileInt("PROXY", "Need", 0, iniPath);
    settings.port = platform::GetProfileInt("PROXY", "Port", 1080, iniPath);
    settings.kind = platform::GetProfileInt("PROXY", "Sock", 3, iniPath);
    settings.host = platform::GetProfileString("PROXY", "Host", "", 32, iniPath);
    settings.user = platform::GetProfileString("PROXY", "User", "", 32, iniPath);
    settings.password = platform::GetProfileString("PROXY", "pwd", "", 32, iniPath);
    m_proxy = std::move(settings);
}

// Sends one request and, with wait, blocks until the answer or the time-out. True with wait means
// only that an answer came, whatever its code, so callers must still test reply.code. True without
// wait means the request was sent: reply.code is 0, reply.data is empty and text is left as it
// was. When it fails, text holds the reason to show.
bool CGameConnection::Request(std::string& text, int32_t requestId, std::span<const uint8_t> data, GameReply& reply,
                              bool wait)
{
    CWaitCursor cursor(m_app);
    if (!IsConnected()) {
        reply.code = RC_NOT_CONNECTED;
        reply.data.clear();
        GetReplyText(text, RC_NOT_CONNECTED);
        return false;
    }
    ZrlSource destination;
    destination.socket = GetSocket();
    destination.messageId = 0;
    // Tells the socket layer whether an answer is expected; without one, answer is not read below.
    destination.replyWanted = wait ? 1 : 0;
    ZrlMessage request;
    request.type = requestId;
    request.length = int32_t(data.size());
    request.SetData(data);
    ZrlMessage answer;
    int timedOut = 0;
    // GetTimeout counts in seconds and the socket layer in milliseconds: REQ_ENTER_GAME gives 30,
    // so 30000.
    uint32_t timeoutMs = uint32_t(GetTimeout(requestId)) * 1000u;
    // The overload with ten arguments does the sending and waiting; timedOut separates a late
    // answer from a failed send.
    if (!Request(destination, request, answer, timedOut, timeoutMs, 0, 0, 1, nullptr, 0)) {
        if (timedOut) {
            reply.code = RC_TIMEOUT;
            GetReplyText(text, RC_TIMEOUT);
        } else {
            text = SendFailedText();
        }
        reply.data.clear();
        ZrlLogPrintf("request %ld failed%s", long(requestId), timedOut ? " (timed out)" : "");
        return false;
    }
    if (!wait) {
        reply.code = 0;
        reply.data.clear();
        return true;
    }
    reply.code = answer.type;
    std::span<const uint8_t> bytes = answer.Data();
    // Copied out because answer, which holds the bytes, ends with this call.
    reply.data.assign(bytes.begin(), bytes.end());
    GetReplyText(text, reply.code);
    return true;
}

// Seconds to allow for a request. Ids without a case of their own, such as REQ_CHAT or
// REQ_LEAVE_TABLE, get the default of 10.
int CGameConnection::GetTimeout(int32_t requestId) const
{
    switch (requestId) {
    case REQ_ENTER_GAME:
        return 30;
    case REQ_CHECK_VERSION:
        return 15;
    case REQ_QUERY_GAME_RUNNING:
        return 5;
    case REQ_GET_GAME_DATA:
    default:
        return 10;
    }
}

void CGameConnection::GetReplyText(std::string& text, int32_t code) const { LookUpReplyText(code, text); }

// Built anew for each request from the hand-over data, so it always names the local user, even
// when the request is about somebody else.
RequestHeader CGameConnection::MakeHeader() const
{
    return RequestHeader{m_app.GetMyUserId(), m_app.GetRoomId(), m_app.GetTableNo(), m_app.GetMyChair()};
}

// False covers both "not running" and a request that failed; the caller cannot tell them apart.
bool CGameConnection::QueryGameRunning()
{
    std::string text;
    GameReply reply;
    auto record = EncodeHeaderRecord(MakeHeader());
    return Request(text, REQ_QUERY_GAME_RUNNING, record, reply, true) && reply.code == RC_GAME_RUNNING;
}

// Succeeds only with RC_OK and a non-empty reply; otherwise the application's game data buffer is
// not touched.
bool CGameConnection::RequestGameData()
{
    std::string text;
    GameReply reply;
    auto record = EncodeHeaderRecord(MakeHeader());
    if (!Request(text, REQ_GET_GAME_DATA, record, reply, true) || reply.data.empty() || reply.code != RC_OK)
        return false;
    StoreGameData(reply.data);
    return true;
}

// Accepts only the exact version the server names, comparing the major number first. With own
// version 2.5, a server at 3.0 sets requiredMajor to 3 and one at 2.7 sets requiredMinor to 7; a
// server at 2.4 or 1.9 gives the "being updated" text and sets neither. An output that is not set
// keeps the caller's value, so both should be initialised before the call.
bool CGameConnection::CheckVersion(std::string& text, int32_t& requiredMajor, int32_t& requiredMinor)
{
    CWaitCursor cursor(m_app);
    GameReply reply;
    VersionReply version;
    // The reply code is not looked at; only the two version words count.
    if (!Request(text, REQ_CHECK_VERSION, {}, reply, true) || !VersionReply::Decode(reply.data, version)) {
        text = GBK_TEXT("服务器繁忙，请稍候再试。");
        return false;
    }
    int32_t ownMajor = m_app.GetMajorVersion();
    int32_t ownMinor = m_app.GetMinorVersion();
    if (ownMajor < version.major) {
        text = GBK_TEXT("您的游戏程序太旧了,必须下载新的程序才能玩游戏。");
        requiredMajor = version.major;
        return false;
    }
    if (ownMajor > version.major) {
        text = GBK_TEXT("服务正在更新中，请稍候再试。");
        return false;
    }
    if (ownMinor < version.minor) {
        text = GBK_TEXT("您的游戏程序需要更新。");
        requiredMinor = version.minor;
        return false;
    }
    if (ownMinor > version.minor) {
        text = GBK_TEXT("服务正在更新中，请稍候再试。");
        return false;
    }
    return true;
}

// Needs the local user among the table's records, so the table data must have been accepted first.
// Without that record it returns false and leaves out unchanged.
bool CGameConnection::FillEnterRecord(EnterGameRecord& out)
{
    const PlayerInfo* me = m_app.FindPlayer(m_app.GetMyUserId());
    if (!me)
        return false;
    const RoomInfo& room = m_app.GetRoom();
    out = EnterGameRecord{};
    out.userId = me->UserId();
    out.flags = me->Flags();
    out.gameId = m_app.GetGameId();
    out.roomId = m_app.GetRoomId();
    out.tableNo = m_app.GetTableNo();
    out.chair = m_app.GetMyChair();
    out.machineId = m_app.GetMachineId();
    out.lookerOn = m_app.IsLookerOn() ? 1 : 0;
    out.score = me->Score();
    out.silver = me->Silver();
    out.carriedValue = me->CarriedValue();
    out.enterOption = m_app.GetEnterOption();
    out.roomFlags = room.RoomFlags();
    // The position in this list decides the place in the record: word 296 comes before 292, and
    // sorting the list by number would swap them.
    out.roomWords = {room.RoomWord(296), room.RoomWord(292), room.RoomWord(304),
                     room.RoomWord(308), room.RoomWord(312), room.RoomWord(316)};
    return true;
}

// Enters the table and learns from the reply whether a game is already under way. RC_ENTER_OK with
// data carries a snapshot, which goes into the application's buffer; without data there is nothing
// to resume. On any failure text says why and the rejoining flag stays as it was.
bool CGameConnection::EnterGame(std::string& text)
{
    EnterGameRecord record;
    if (!FillEnterRecord(record)) {
        // No request was made, so the text is looked up here for a code the server did not send.
        GetReplyText(text, RC_NOT_FOUND);
        return false;
    }
    auto bytes = record.Encode();
    GameReply reply;
    if (!Request(text, REQ_ENTER_GAME, bytes, reply, true))
        return false;
    if (reply.code != RC_ENTER_OK)
        return false;  // the text is already the code's
    if (!reply.data.empty()) {
        // A looker-on receives a snapshot too, but has no seat to return to, so only a player is
        // marked as rejoining.
        m_app.SetRejoining(!m_app.IsLookerOn());
        StoreGameData(reply.data);
    } else {
        m_app.SetRejoining(false);
    }
    return true;
}

bool CGameConnection::SendReady(std::string& text)
{
    // Request does not write text when a send without waiting succeeds, so clearing it here keeps
    // an old message from being taken for an error.
    text.clear();
    GameReply reply;
    auto record = EncodeHeaderRecord(MakeHeader());
    return Request(text, REQ_PLAYER_READY, record, reply, false);
}

// Reports that a user leaves, either the local one or another. With own id 100, SendLeave(100, 2)
// writes leaverIsOther 0 and SendLeave(205, 3) writes 1; myUserId and myChair name the sender in
// both cases. The server's answer is not awaited, and the caller learns only whether the request
// went out.
bool CGameConnection::SendLeave(int32_t userId, int32_t chair)
{
    LeaveRecord record;
    record.leaverUserId = userId;
    record.roomId = m_app.GetRoomId();
    record.tableNo = m_app.GetTableNo();
    record.leaverChair = chair;
    record.leaverIsOther = userId != m_app.GetMyUserId() ? 1 : 0;
    record.myChair = m_app.GetMyChair();
    record.myUserId = m_app.GetMyUserId();
    record.machineId = m_app.GetMachineId();
    auto bytes = record.Encode();
    std::string text;
    GameReply reply;
    return Request(text, REQ_LEAVE_TABLE, bytes, reply, false);
}

bool CGameConnection::SendChat(const std::string& chatText)
{
    ChatRecord record;
    record.header = MakeHeader();
    record.machineId = m_app.GetMachineId();
    // A text that is too long is sent shortened to kChatTextMaxBytes, not refused.
    record.text = std::string(GbkPrefix(chatText, kChatTextMaxBytes));
    auto bytes = record.Encode();
    std::string text;
    GameReply reply;
    return Request(text, REQ_CHAT, bytes, reply, false);
}

bool CGameConnection::SendCall(int32_t calledUserId)
{
    CallRecord record;
    record.header = MakeHeader();
    record.calledUserId = calledUserId;
    record.calledChair = m_app.GetChairOf(calledUserId);
    auto bytes = record.Encode();
    std::string text;
    GameReply reply;
    return Request(text, REQ_CALL_PLAYER, bytes, reply, false);
}

bool CGameConnection::SendValue(int32_t value)
{
    auto bytes = EncodeValueRecord(MakeHeader(), value);
    std::string text;
    GameReply reply;
    return Request(text, REQ_SEND_VALUE, bytes, reply, false);
}

// Copies the snapshot into the game's own buffer, up to the shorter of the two lengths. 60 bytes
// into a buffer of 100 leave the last 40 as they were; 120 bytes lose their last 20, which is
// logged. An application that supplies no buffer gets nothing.
void CGameConnection::StoreGameData(std::span<const uint8_t> data)
{
    std::span<uint8_t> buffer = m_app.GetGameDataBuffer();
    if (buffer.empty()) {
        ZrlLogPrintf("game snapshot of %zu bytes dropped: no game data buffer", data.size());
        return;
    }
    size_t n = std::min(buffer.size(), data.size());
    if (data.size() > buffer.size())
        ZrlLogPrintf("game snapshot of %zu bytes cut to the buffer's %zu", data.size(), buffer.size());
    std::copy_n(data.begin(), n, buffer.begin());
}
