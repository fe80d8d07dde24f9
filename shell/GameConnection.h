// The client's session with the game server: a socket client that connects directly or
// through the lobby's proxy, greets the server, installs the session cipher and offers the
// framework's requests on top of one blocking request with per-request time-outs and the
// fixed reply texts. The games derive their request senders from it.
#pragma once

#include "comm/ProxyConnector.h"
#include "comm/ZrlSocket.h"
#include "shell/GameConnectionRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CGameApp;

// Framework request ids.
constexpr int32_t REQ_ENTER_GAME = 200110;
constexpr int32_t REQ_CHECK_VERSION = 201001;
constexpr int32_t REQ_LEAVE_TABLE = 201120;
constexpr int32_t REQ_QUERY_GAME_RUNNING = 201130;
constexpr int32_t REQ_GET_GAME_DATA = 201140;
constexpr int32_t REQ_PLAYER_READY = 201160;
constexpr int32_t REQ_SEND_VALUE = 201180;
constexpr int32_t REQ_CALL_PLAYER = 201200;
constexpr int32_t REQ_CHAT = 201210;

// The greeting sent raw right after connecting, with its terminating zero byte (21 bytes).
constexpr char kServerGreeting[] = "Hello! Nimbrel Oska.";
constexpr int kServerGreetingLength = int(sizeof(kServerGreeting));

// Section PROXY of the lobby's ini file.
struct ProxySettings
{
    int32_t need = 0;
    int32_t port = 1080;
    int32_t kind = 3;  // 1 SOCKS4, 2 SOCKS4a, 3 SOCKS5, 4 HTTP CONNECT
    std::string host;
    std::string user;
    std::string password;  // held only until the next connect, never logged
};

// The outcome of a request.
struct GameReply
{
    int32_t code = 0;
    std::vector<uint8_t> data;
};

class CGameConnection : public CZrlSocket
{
public:
    explicit CGameConnection(CGameApp& app, const uint8_t* key = nullptr, int keyBits = 0, int cipherFlags = 0,
                             int compressFlags = 0);
    ~CGameConnection() override;

    using CZrlSocket::Connect;
    using CZrlSocket::Request;

    // Installs the application's session key (AES-128) for every later request.
    virtual void SetSessionCipher();
    // Closes the proxy connector's socket and the connection (the shared socket once).
    virtual void Disconnect();
    // error is set to 1 when the proxy could not be reached.
    virtual bool Connect(const std::string& connectionName, const std::string& host, int port, int& error);
    virtual std::string GetProxyHost() const { return m_proxy.host; }
    virtual void SetNotifyThread(platform::ThreadId thread) { m_notifyThread = thread; }
    virtual void LoadProxySettings(const std::string& iniPath);
    // The one way to talk to the server. Without wait the reply stays empty (code 0) and the
    // text unchanged. On failure the code is 1031 (not connected) or 1030 (timed out) with its
    // text, or the text says the request could not be sent.
    virtual bool Request(std::string& text, int32_t requestId, std::span<const uint8_t> data, GameReply& reply,
                         bool wait);
    // Seconds a request with this id may wait for its reply.
    virtual int GetTimeout(int32_t requestId) const;
    virtual void GetReplyText(std::string& text, int32_t code) const;
    CGameApp& GetApp() { return m_app; }
    virtual bool QueryGameRunning();
    virtual bool RequestGameData();
    virtual bool CheckVersion(std::string& text, int32_t& requiredMajor, int32_t& requiredMinor);
    virtual bool EnterGame(std::string& text);
    virtual bool SendReady(std::string& text);
    virtual bool SendLeave(int32_t userId, int32_t chair);
    virtual bool SendChat(const std::string& text);
    virtual bool SendCall(int32_t calledUserId);
    virtual bool SendValue(int32_t value);
    virtual bool FillEnterRecord(EnterGameRecord& out);
    // Copies a game snapshot into the application's game data buffer, never past its end.
    virtual void StoreGameData(std::span<const uint8_t> data);

    // Settings.
    void SetProxySettings(ProxySettings settings) { m_proxy = std::move(settings); }
    const ProxySettings& GetProxySettings() const { return m_proxy; }
    // What the last successful connect used.
    int GetServerPort() const { return m_serverPort; }
    const std::string& GetServerHost() const { return m_serverHost; }
    const std::string& GetConnectionName() const { return m_connectionName; }
    // The header of the framework's requests, from the hand-over.
    RequestHeader MakeHeader() const;

protected:
    // Opens a socket to host:port through the configured proxy; the connected socket or -1.
    virtual int ConnectThroughProxy(const std::string& host, int port, int timeoutSeconds);
    void ForgetProxyPassword();

private:
    CGameApp& m_app;
    int m_serverPort = 0;
    std::string m_connectionName;
    std::string m_serverHost;
    ProxySettings m_proxy;
    platform::ThreadId m_notifyThread = 0;
    CProxyConnector m_proxyConnector;
};
