// The card table: the game's one engine system object. It loads the table's cursors and
// pictures, keeps every scene object the round touches in one object table and maps seats to
// their places on the screen.
#pragma once

#include "engine/EngineSystem.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCardControl;
class CSeatControl;

class CCardTable : public CEngineSystem
{
public:
    static constexpr int kObjectSlots = 131;
    static constexpr int kCardSlots = 84;
    static constexpr int kFirstSeatSlot = 84;
    static constexpr int kTurnClockSlot = 88;
    static constexpr int kSecondClockSlot = 89;
    static constexpr int kFirstPromptSlot = 90;
    static constexpr int kWaitingPromptFlagSlot = 94;
    static constexpr int kFirstPictureSlot = 95;
    static constexpr uint32_t kColourKey = 0xFF00FF;
    static constexpr uint32_t kBackgroundColour = 0x888653;
    static constexpr int32_t kSmallScreenWidth = 780;
    static constexpr int32_t kSmallScreenHeight = 720;
    static constexpr int32_t kMinimumDeviceHeight = 600;

    // One picture the table loads at start-up and the object-table slot that keeps its id.
    struct TablePicture
    {
        const char* file;  // UTF-8 in source, converted to GBK when used
        int slot;
    };
    static const std::vector<TablePicture>& Pictures();

    CCardTable();
    ~CCardTable() override;

    // In the program the application says whether it runs in small-screen mode.
    void SetSmallScreen(bool small) { m_SmallScreen = small; }
    // The screen resolution the fixed logical size of a small device follows.
    void SetScreenResolution(int32_t width, int32_t height)
    {
        m_ScreenWidth = width;
        m_ScreenHeight = height;
    }

    void OnHostInit() override;
    void LoadAnimations() override;
    void LoadResources() override;
    void InitObjects() override;
    int OnDeviceResize(int32_t width, int32_t height) override;
    void OnResized() override;

    // --- the table's own operations ---
    virtual void CreateWidgets() {}
    virtual void CreateCards();
    virtual void CreateSeats();
    virtual void CreateClocks() {}
    virtual void CreateResultBox() {}
    virtual void OnBeforeCreateObjects() {}
    virtual int ScreenPosToSeat(int screenPos) const;
    virtual int SeatToScreenPos(int seat) const;
    virtual int SeatPlus3InGame(int seat) const;
    virtual int SeatPlus1InGame(int seat) const;
    virtual int SeatPlus2(int seat) const;
    virtual int SeatPlus3(int seat) const;
    virtual int SeatPlus1(int seat) const;
    // Cleared by the round flow; nothing here yet.
    virtual void ResetTable() {}
    // Places the seats and the pile for the current logical screen.
    virtual void LayoutTable();
    // The seat's control, or null while it does not exist.
    CSeatControl* GetSeat(int seat);
    CCardControl* GetCard(int slot);
    int CountFreeCards();

    // Action flags in the order the buttons take their places (n counts from 1).
    static constexpr uint32_t kActionOrder[] = {0x4, 0x8, 0x1, 0x2, 0x80, 0x100, 0x10, 0x2000};
    // Per entry of kActionOrder the place n the button takes, 0 when it is not shown. Empty for 0.
    static std::vector<int> ActionButtonPlaces(uint32_t flags);
    // Where place n lies from my seat's clock position.
    static EnginePoint ActionButtonPos(EnginePoint clock, int place)
    {
        return EnginePoint{clock.x - 125 + 50 * place, clock.y - 126};
    }

    void SetMusicName();
    const std::string& GetMusicName() const { return m_MusicName; }
    int32_t GetObject(int slot) const { return slot >= 0 && slot < kObjectSlots ? m_Objects[size_t(slot)] : 0; }
    int GetMyChair() const { return m_MyChair; }
    void SetMyChair(int chair) { m_MyChair = chair; }
    int GetPlayerCount() const { return m_PlayerCount; }
    int GetTurnTimerId() const { return m_TurnTimerId; }

protected:
    int m_TurnTimerId = 0;
    int m_BankerSeat = -1;
    int m_MyChair = 0;
    int m_IsLookerOn = 0;
    int m_HighlightCode = -1;
    std::string m_MusicName;
    int m_MusicIndex = 0;
    int m_Phase = 0;
    int m_PlayerCount = 4;
    int m_SilenceSeconds = 0;
    std::array<int, 4> m_ReadySeats{};
    std::array<int32_t, kObjectSlots> m_Objects{};

private:
    bool m_SmallScreen = false;
    int32_t m_ScreenWidth = 1920;
    int32_t m_ScreenHeight = 1080;
};
