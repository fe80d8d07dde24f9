// The card table: the game's one engine system object. It loads the table's cursors and
// pictures, keeps every scene object the round touches in one object table and maps seats to
// their places on the screen; it runs the round (phases, the turn clock, commands), the
// player's actions and automatic play, animates what the server's notifications report, and
// writes the round log and the result box.
//
// Scene objects are kept by entity or control id and looked up when used, so nothing dangles
// once the engine has cleaned the scene up.
#pragma once

#include "engine/screen/PlaneEntity.h"
#include "engine/system/EngineSystem.h"
#include "game/CardTableHandlers.h"
#include "game/ClaimOptions.h"
#include "game/GameRecords.h"
#include "game/NotifyRecords.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CCardControl;
class CCardGameApp;
class CGameStateStore;
class CNumberWidget;
class PlayerInfo;
class CRoundResultView;
class CSeatControl;
struct SeatCell;
class CSpriteButton;
class CTextButton;
struct GameSettings;

// The table's phase: what the current seat has to decide.
enum TablePhase : int32_t
{
    PHASE_IDLE = 0,
    PHASE_PLAY = 1,
    PHASE_STEAL = 2,
    PHASE_CLAIM = 3,
    PHASE_CHI_SENT = 4,
    PHASE_PENG_SENT = 5,
    PHASE_GANG_SENT = 6,
    PHASE_GANG_EXPOSED_SENT = 7,
    PHASE_ROUND_OVER = 9,
    PHASE_PIAO = 12,
    PHASE_BAO_AFTER_EXTRA_CARD = 13,
    PHASE_BAO_BEFORE_EXTRA_CARD = 14,
    PHASE_WAIT_CONTINUE = 15,
    PHASE_DRAWN_DECISION = 16,
};

// The notifications the table handles, as they pass through its one delivery hook.
enum class TableNotification
{
    PlayerReady,
    RoundStart,
    RoundEnd,
    CardPlayed,
    HandRefresh,
    CardDrawn,
    Passed,
    PengDone,
    ChiDone,
    GangDone,
    Relay,
    StealResult,
    PiaoChosen,
    BaoResult,
    Continue,
    DrawnCardPassed,
};

// The action buttons by role, in the order ShowActionButtons places them.
enum ActionButtonRole
{
    BUTTON_PASS,
    BUTTON_STEAL,
    BUTTON_CHI,
    BUTTON_PENG,
    BUTTON_GANG,
    BUTTON_GANG_EXPOSED,
    BUTTON_HU,
    BUTTON_BAO,
};

// What the programs' tables differ in while the logic is the same: the object table's slots,
// the counts, the action buttons' row and the command ids. Each program keeps one for its
// lifetime; the slot numbers are the program's own.
struct CardTableLayout
{
    struct ActionButton
    {
        uint32_t flag;
        ActionButtonRole role;
    };
    // A command of the long-card numbering (game/CardTableCommands.h) and this program's id.
    struct CommandId
    {
        int32_t canonical;
        int32_t own;
    };

    int objectSlots;
    int cardSlots;
    int firstSeatSlot;
    int turnClockSlot;
    int secondClockSlot;
    int firstPromptSlot;
    int promptCount;
    // Per prompt (CCardTable::Prompt and a program's own after them) its offset from the first
    // prompt slot, -1 when the program has none.
    std::array<int, 5> promptOffsets;
    int waitingPromptFlagSlot;
    int firstPictureSlot;
    // The picture slot of each action effect the program shows.
    struct ActionEffect
    {
        int32_t meldType;
        int slot;
    };
    std::span<const ActionEffect> actionEffects;
    // Slots of the pictures the round's end and the hidden effect draw.
    int resultBoxPicture;
    int baseScorePicture;
    int baseSilverPicture;
    int hiddenEffectPicture;
    int glowPicture;
    // The result box's top edge below the screen's.
    int32_t resultBoxTopMargin;
    // The round has the piao and bao decisions (and their status bits), and their buttons.
    bool piaoAndBao;
    // The widgets only one program's table has, and the one difference in their order.
    struct Widgets
    {
        bool pileCounter;        // the two-digit counter beside the pile
        bool gangExposedButton;  // the second gang button, onto an exposed three
        bool grabSprite;         // the sprite that carries the banker's flipped card
        bool startBeforePointer; // the start button is made before the pointer sprite
    };
    Widgets widgets;
    // How far above my seat's clock the action buttons stand.
    int actionRowOffset;
    // The pile's row below a third of the screen's height, and its first card's offset from the
    // screen's middle (each further card 2 pixels to the left).
    int tableRowOffset;
    int pileLeft;
    std::span<const ActionButton> actionButtons;
    // Empty: the program uses the long-card numbering as it stands.
    std::span<const CommandId> commands;
    // The status bits the program acts on; it keeps the others and does not read them.
    uint32_t statusBits = 0xFFFFFFFFu;

    // This program's id of a long-card command; 0 when the program has none.
    int32_t OwnCommand(int32_t canonical) const;
    // The long-card command of this program's id; 0 when it has none.
    int32_t CanonicalCommand(int32_t own) const;
    // The slot of a prompt, -1 when the program has none.
    int PromptSlot(int prompt) const
    {
        return prompt >= 0 && prompt < int(promptOffsets.size()) && promptOffsets[size_t(prompt)] >= 0
                   ? firstPromptSlot + promptOffsets[size_t(prompt)]
                   : -1;
    }
};

struct RelayHeader;

class CCardTable : public CEngineSystem, public ICardTableHandlers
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
    // The smallest table the places of the layout fit without one picture covering another (a
    // hand of melds beside the base values, the discard rows between the seats, the start
    // button clear of the revealed hands). A pane below it in either direction draws the table
    // at this size, or larger in the other direction to keep the pane's aspect ratio, and shows
    // it shrunk to the pane.
    static constexpr int32_t kIdealTableWidth = 960;
    static constexpr int32_t kIdealTableHeight = 720;

    // The prompts, in the order of their slots.
    // A deck may have prompts of its own past these (the poker deck's steal wait is 4), so the
    // type holds every int and not only the values named here.
    enum Prompt : int
    {
        PROMPT_WAIT_OTHERS = 0,  // "请等待其他玩家操作"
        PROMPT_WAIT_BANKER = 1,  // "请等待庄家出牌"
        PROMPT_CHOOSE_STEAL = 2, // "请选择要偷的牌"
        PROMPT_PLAY = 3,         // "请出牌"
        PROMPT_WAIT_STEAL = 4,   // "请等待其他玩家偷牌", where a deck has it
    };

    // One picture the table loads at start-up and the object-table slot that keeps its id.
    struct TablePicture
    {
        const char* file;  // UTF-8 in source, converted to GBK when used
        int slot;
    };
    static const std::vector<TablePicture>& Pictures();
    // The pictures this program's table loads.
    virtual const std::vector<TablePicture>& TablePictures() const { return Pictures(); }
    // The id of a loaded picture by its file (UTF-8), whichever slot this program keeps it in;
    // 0 when the program loads no such file.
    int32_t TablePictureId(std::string_view file) const;

    // The long-card program's layout.
    static const CardTableLayout& LongCardLayout();

    CCardTable();
    ~CCardTable() override;

    const CardTableLayout& Layout() const { return *m_Layout; }

    // The application the table serves: settings, store, connection, names, chat, lobby.
    // Not owned; the table does nothing that needs it while it is not set.
    void SetApp(CCardGameApp* app) { m_App = app; }
    CCardGameApp* GetApp() const { return m_App; }
    // In the program the application says whether it runs in small-screen mode.
    void SetSmallScreen(bool small) { m_SmallScreen = small; }
    // The screen resolution the fixed logical size of a small device follows.
    void SetScreenResolution(int32_t width, int32_t height)
    {
        m_ScreenWidth = width;
        m_ScreenHeight = height;
    }
    // The random numbers of the table (music, banner colours, automatic play); by default the
    // C library's rand().
    void SetRandom(std::function<int()> random) { m_Random = std::move(random); }

    // --- engine operations ---
    void OnHostInit() override;
    void LoadAnimations() override;
    void LoadResources() override;
    void InitObjects() override;
    void StartGame() override;
    void OnTimer(int64_t timerId) override;
    int OnCommand(SceneMessage message) override;
    int OnDeviceResize(int32_t width, int32_t height) override;
    void OnResized() override;
    void PlayHiddenEffect() override;

    // --- set-up and layout ---
    virtual void CreateWidgets();
    virtual void CreateCards();
    virtual void CreateSeats();
    virtual void CreateClocks();
    virtual void CreateResultBox();
    virtual void OnBeforeCreateObjects() {}
    virtual int ScreenPosToSeat(int screenPos) const;
    virtual int SeatToScreenPos(int seat) const;
    virtual int SeatPlus3InGame(int seat) const;
    virtual int SeatPlus1InGame(int seat) const;
    virtual int SeatPlus2(int seat) const;
    virtual int SeatPlus3(int seat) const;
    virtual int SeatPlus1(int seat) const;
    // The seat's markers hang on its name plate in the order of its mark slots (all but the ready
    // sign turn with it); slots past the frames given stay empty.
    void HangSeatMarks(CSeatControl& control, std::span<const PictureFrame> frames);
    // The seat's sound folders: its voice as the player chose it.
    void GiveSeatVoice(CSeatControl& control, const PlayerInfo* player, const std::string& soundRoot);
    // Places the seats, buttons, prompts, the pile and the boxes for the current logical screen.
    virtual void LayoutTable();
    // A new sprite button (z order 11000) with the table's press and hover sounds; its control id.
    int32_t CreateSpriteButton(std::string_view pictureName, int32_t messageId, std::string_view tip,
                               uint32_t drawFlags);
    void AddSoundFolder(std::string_view name);
    virtual void HideActionButtons();
    // Shows the buttons of the flags in their order; 0 leaves everything as it is and gives 0.
    virtual int ShowActionButtons(uint32_t flags);
    virtual void PlaceActionButton(int place, int32_t buttonId);
    // Moves the offered buttons still shown to the places a new offer would give them.
    void PlaceShownActionButtons();
    // The place of the n-th offered button (from 1), from my seat's clock position.
    EnginePoint ActionButtonPos(const EnginePoint& clock, int place) const;
    // The auto-play banner is that plane, recoloured every 100 ms.
    void StartBannerColours(int32_t bannerId);
    // The banner's colour step: a fresh random colour replaces the previous one; always 0.
    int OverlayColourStep();
    // The next colour step cannot change what shows: the banner is hidden, or opaque pictures
    // cover every pixel it would recolour.
    bool IsOverlayColourStepUnseen(const CEntity& banner) const;
    // The colours the hidden banner took, laid on before it shows (nothing of them shows before).
    void LayWaitingBannerColours(CEntity& banner);
    // Before a frame is drawn: the colours the covered banner took are laid on once the frame
    // could show any pixel they recolour.
    void LayWaitingBannerColoursBeforeDraw(CEntity& banner);
    // Recolours the waiting colours' pixels to the banner's colour and forgets them; true when
    // any pixel changed.
    bool ReplaceWaitingBannerColours(CEntity& banner);
    void SetMusicName();
    void PickRandomMusic();
    void PlayMusic();
    const std::string& GetMusicName() const { return m_MusicName; }


    // --- round flow ---
    virtual int OnButtonCommand(const SceneMessage& message);
    virtual int OnDealCommand(const SceneMessage& message);
    virtual int OnFlowCommand(const SceneMessage& message);
    virtual void OnStartButton();
    // Cleared between rounds: seats, every card back on the pile, the boxes hidden.
    virtual void ResetTable();
    virtual void ResetIfIdle();
    void RestoreTable(int rebuild) override;
    virtual void EnterFirstPhase();
    virtual void DealHand();
    void StopTurnClock() override;
    virtual void SetCurrentSeat(int seat);
    void UpdateTurnCursor();
    bool CanSeeHand(int seat) const;
    virtual CCardControl* FindTableCard();
    virtual CCardControl* TakeFreeCard();
    virtual int CountFreeCards();
    virtual void CheckOnline();
    void BringWindowToFront();
    // The banker's flipped card went back; the piao decisions start.
    virtual void OnBankerChosen(CCardControl* flipped);
    void EndBankerFlip(CCardControl* flipped);
    // The drawn card reached its place (the 92-byte continue record).
    virtual void OnAfterDraw(std::span<const uint8_t> record);
    // The continue's drawn card joins the hand after its flight (CMD_AFTER_DRAW): the record,
    // and TurnsGiven when the continue came.
    struct AfterDrawStep
    {
        std::vector<uint8_t> record;
        uint32_t turnsGiven = 0;
    };
    // The banker's extra card, in its three steps.
    virtual void OnBankerCardStep(int32_t step);
    // Shows the turn clock at the store's turn seconds (or the value given).
    virtual void ShowClock(int32_t seconds = -1);
    virtual void HideClock();
    virtual void ShowPrompt(Prompt prompt);

    // --- player actions and automatic play ---
    virtual void PlayCard(CCardControl* card, bool automatic);
    virtual void Pass();
    virtual void OnChiButton();
    virtual void ChiWithPartner(CCardControl* partner);
    virtual void OnPengButton();
    virtual void Peng();
    virtual void Gang();
    virtual void GangOntoExposed();
    virtual void DeclareHu();
    void SendAutoHuA();
    void SendAutoHuB();
    void SendClaimTimeout();
    virtual void ShowStealOptions();
    virtual void ConfirmSteal();
    virtual void SendEmptySteal();
    virtual void OnStealOptionOn(StealOption* option);
    virtual void OnStealOptionOff(StealOption* option);
    virtual void OnBaoButton();
    void ShowPiaoButtons(bool show);
    virtual void DoDefaultAction();
    virtual void ToggleAutoPlay();
    void AutoPlayTick();
    virtual void AutoPlayStep();
    void AskToLookCards();
    virtual void ToggleSortMode(int keep);
    void SaveScreenshot();
    bool IsAnyCardAnimating();
    bool IsAutoPlayOn();

    // --- notifications as they arrive: each goes through DeliverNotification to its handler ---
    void OnPlayerReady(int32_t seat) final;
    void OnRoundStart() final;
    void OnRoundEnd(std::span<const uint8_t> record) final;
    void OnCardPlayed(std::span<const uint8_t> record) final;
    void OnHandRefresh(std::span<const uint8_t> record) final;
    void OnCardDrawn(std::span<const uint8_t> record) final;
    void OnPassed() final;
    void OnPengDone(std::span<const uint8_t> record) final;
    void OnChiDone(std::span<const uint8_t> record) final;
    void OnGangDone(std::span<const uint8_t> record) final;
    void OnRelayMessage(std::span<const uint8_t> record) final;
    void OnStealResult(std::span<const uint8_t> record) final;
    void OnPiaoChosen(std::span<const uint8_t> record) final;
    void OnBaoResult(std::span<const uint8_t> record) final;
    void OnContinue(std::span<const uint8_t> record) final;
    void OnDrawnCardPassed(std::span<const uint8_t> record) final;
    void OnLookCardWithdrawn() final;
    void SetSoundMuted(bool muted) override;

    // --- notification handlers and their animations ---
    virtual void HandlePlayerReady(int32_t seat);
    virtual void HandleRoundStart();
    virtual void HandleRoundEnd(std::span<const uint8_t> record);
    virtual void HandleCardPlayed(std::span<const uint8_t> record);
    virtual void HandleHandRefresh(std::span<const uint8_t> record);
    virtual void HandleCardDrawn(std::span<const uint8_t> record);
    void HandlePassed();
    void HandleChiDone(std::span<const uint8_t> record);
    void HandlePengDone(std::span<const uint8_t> record);
    virtual void HandleGangDone(std::span<const uint8_t> record);
    void HandleRelayMessage(std::span<const uint8_t> record);
    bool IsSeatedSender(const RelayHeader& header) const;
    virtual void HandleStealResult(std::span<const uint8_t> record);
    void HandlePiaoChosen(std::span<const uint8_t> record);
    void HandleBaoResult(std::span<const uint8_t> record);
    void HandleContinue(std::span<const uint8_t> record);
    void HandleDrawnCardPassed(std::span<const uint8_t> record);
    virtual void OnKingExposed();
    // The phase of the first of the status bits given (play, bao after the extra card, steal,
    // continue) that the status holds, for the next seat; false when none did. bankerData are
    // the record's 13 ints (empty when it carries none), count its count field.
    bool EnterNextPhase(std::initializer_list<uint32_t> bits, uint32_t status, int32_t next,
                        std::span<const uint8_t> bankerData, int32_t count);
    // The status bit that decides the table's phase: the first of those given, in that order,
    // that the status word holds among the bits the deck acts on (the layout's statusBits); 0
    // when it holds none of them.
    uint32_t FirstStatusBit(uint32_t status, std::initializer_list<uint32_t> bits) const;
    // The table phase a status bit enters; PHASE_IDLE for the bits that enter none of their own.
    static int PhaseOfStatusBit(uint32_t bit);
    virtual void ShowActionEffect(int seat, int32_t meldType);
    virtual void ShowHighlightMark();
    // A meld or king card was placed: the pointer goes to the place the seat gave (a code of
    // row + 10 meld + 100 chair); -1, nothing placed, leaves it where it is.
    void MoveHighlight(int32_t code);
    void StartBankerFlip(CCardControl* card, const PictureFrame& face, int32_t step);
    EnginePoint GetBankerMarkTarget(int side, CCardControl* card);

    // --- round log, result box and effects ---
    virtual void LogRoundStart(int announceBanker);
    virtual void ShowDrawGameEffect();
    virtual void ShowHuEffect();
    virtual void ShowAllHands();
    virtual void ShowRoundResult();

    // --- lookups ---
    // The seat's control, or null while it does not exist.
    virtual CSeatControl* GetSeat(int seat);
    virtual CCardControl* GetCard(int slot);
    CEntity* GetEntityOf(int32_t entityId) { return entityId ? GetEntity(entityId) : nullptr; }
    // The control's entity (buttons and widgets are kept by control id).
    CEntity* GetControlEntity(int32_t controlId);
    CSpriteButton* GetSpriteButton(int32_t controlId);
    CTextButton* GetTextButton(int32_t controlId);
    CNumberWidget* GetNumber(int32_t controlId);
    bool IsShown(int32_t controlId);
    CGameStateStore* GetGameState() const;
    GameSettings* GetSettings() const;

    int32_t GetObject(int slot) const
    {
        return slot >= 0 && slot < m_Layout->objectSlots && slot < kObjectSlots ? m_Objects[size_t(slot)] : 0;
    }
    int GetMyChair() const { return m_MyChair; }
    void SetMyChair(int chair) { m_MyChair = chair; }
    bool IsLookerOn() const { return m_IsLookerOn != 0; }
    void SetLookerOn(bool lookerOn) { m_IsLookerOn = lookerOn ? 1 : 0; }
    int GetPlayerCount() const { return m_PlayerCount; }
    int GetTurnTimerId() const { return m_TurnTimerId; }
    int GetPhase() const { return m_Phase; }
    void SetPhase(int phase) { m_Phase = phase; }
    // How many notifications that give the turn (they carry a status word and a current seat)
    // have run so far. A step that applies a record's turn later, after an animation, applies
    // it only while no other such notification has run since: the later one's turn stands.
    uint32_t TurnsGiven() const { return m_turnsGiven; }
    int GetBankerSeat() const { return m_BankerSeat; }
    int GetSilenceSeconds() const { return m_SilenceSeconds; }
    int GetHighlightCode() const { return m_HighlightCode; }
    int GetStealOptionCount() const { return m_StealOptionCount; }
    StealOption* GetStealOptions() { return m_StealOptions.data(); }

    // Control ids of the buttons and widgets; entity ids of the planes and images.
    int32_t m_StartButton = 0;
    int32_t m_LookCardButton = 0;
    int32_t m_SortButton = 0;
    int32_t m_AutoPlayButton = 0;
    int32_t m_ResultBox = 0;
    int32_t m_ResultOkButton = 0;
    int32_t m_AutoPlayBanner = 0;
    int32_t m_AutoPlayBannerApply = 0;
    int32_t m_DrawGameImage = 0;
    int32_t m_BaseScorePlane = 0;
    int32_t m_BaseSilverPlane = 0;
    int32_t m_BaseScoreNumber = 0;
    int32_t m_BaseSilverNumber = 0;
    int32_t m_LogoPlane = 0;
    int32_t m_ScreenshotButton = 0;
    int32_t m_GlowImage = 0;
    int32_t m_StealButton = 0;
    int32_t m_PassButton = 0;
    int32_t m_ChiButton = 0;
    int32_t m_PengButton = 0;
    int32_t m_GangButton = 0;
    int32_t m_HuButton = 0;
    int32_t m_GangExposedButton = 0;
    int32_t m_PileCounter = 0;
    int32_t m_PiaoButton = 0;
    int32_t m_NoPiaoButton = 0;
    int32_t m_BaoButton = 0;
    int32_t m_GrabSprite = 0;
    int32_t m_PointerImage = 0;

protected:
    // A program's own table: its layout stays for the table's lifetime.
    explicit CCardTable(const CardTableLayout& layout);

    // Every notification reaches its handler through here, the player-ready seat as the record's
    // one int. The table runs it at once; a deck whose animations must not be cut short by the
    // next notification keeps it back here until they end.
    virtual void DeliverNotification(TableNotification notification, std::span<const uint8_t> record);
    // The notification's handler, now.
    void RunNotification(TableNotification notification, std::span<const uint8_t> record);
    // OnAfterDraw's steps; the turn the record gives is entered only when asked.
    void ApplyAfterDraw(std::span<const uint8_t> record, bool enterTurn);
    // A card id of this deck: every id has a card slot of its own.
    bool IsCardId(int32_t cardId) const { return cardId >= 0 && cardId < m_Layout->cardSlots; }

    int Random() { return m_Random ? m_Random() : std::rand(); }
    // The program's id of a long-card command.
    int32_t Cmd(int32_t canonical) const { return m_Layout->OwnCommand(canonical); }
    int32_t TurnClockId() const { return m_Objects[size_t(m_Layout->turnClockSlot)]; }
    int32_t& WaitingPromptFlag() { return m_Objects[size_t(m_Layout->waitingPromptFlagSlot)]; }
    int32_t ActionButtonId(ActionButtonRole role) const;
    // Where a seat shows its action effects and its meld cards.
    virtual EnginePoint ActionEffectPos(const CSeatControl& seat, int32_t meldType) const;
    virtual EnginePoint MeldCardPosOf(const CSeatControl& seat, int column, int row) const;
    // What the round's end does to the table before its texts: buttons, clock, pointer, ready signs.
    void ClearTableForRoundEnd();
    // The base score and silver captions and numbers of the round.
    void ShowBaseValues(int32_t baseScore, int32_t baseSilver);
    // The glow that swells around the winner's effect; the seat's place gives it after a resize.
    void StartWinGlow(EnginePoint at, std::function<EnginePoint()> place = {});
    // The round's end put the entity at place(); the layout puts it there again after a resize.
    // A picture the player reads beside the result box (the win, the cannon) is kept in view of it
    // while the box need not shrink below that many hundredths of its size for it (0: not kept).
    static constexpr int32_t kKeptInViewWhole = 100;
    static constexpr int32_t kKeptInViewNearlyWhole = 90;
    void KeepRoundEndPicture(int32_t entityId, std::function<EnginePoint()> place, int32_t keptInViewDownTo = 0);
    void PlaceRoundEndPictures();
    // Where the result box stands at the screen's size and the size it is shown at: see the
    // definition.
    struct ResultBoxFit
    {
        EnginePoint at;
        int32_t width = 0;
        int32_t height = 0;
    };
    ResultBoxFit ResultBoxPlace(int32_t wholeWidth, int32_t wholeHeight);
    // The drawn box shown at the place and size ResultBoxPlace gives, its OK button at its foot.
    void FitResultBox(CEntity& box);
    // The round's end shows a hand I could not see: its cards face up, count of them.
    virtual void ShowSeatLeftover(CSeatControl& seat, const std::vector<int32_t>& ids, int count);
    // The round's end shows the cards nobody drew.
    virtual void ShowUndealtCards(const CRoundResultView& result);
    // The result box's contents over its picture: the program's hand, texts and marks.
    virtual void DrawResultBox(CEntity& box, CGameStateStore& store);
    // A looker-on sees the watched hand now (the hand refresh after the player allowed it): the
    // look-card button goes for good and the sort button fades in.
    void ShowWatchedHandButtons();
    // A claim was answered: the action buttons, the waiting prompt and a chi choice go.
    void EndClaimWait();
    void HideGlowImage();
    // The card shows the id and lies in a meld; the card itself for the meld's list (null stays null).
    static CCardControl* TurnIntoMeld(CCardControl* card, int32_t cardId);
    // The claimer plays next: the play phase, the clock at its seat and my prompt.
    void GiveTurnAfterClaim(int seat);
    // A peng or gang is shown: the claimer's continue request follows once the effect has run.
    void WaitForContinue(int seat, uint32_t status, int32_t next);
    // The round waits for a continue request, which I send a second later when it is mine to send.
    void AwaitContinue(bool mine);
    // My steal choice, or the others' wait (the deck's own steal prompt where it has one).
    void StealOrWait(bool myTurn);
    // A rebuilt table enters the phase of the status word: the first of the program's bits that
    // matches (own win, play, named win, claim, bao, steal, continue, drawn decision).
    void EnterPhaseOfStatus(uint32_t status, int current);
    // My bao decision, or the others' wait.
    void BaoOrWait(bool myTurn);
    // The seat decides in the phase: the phase is set, the clock runs at the seat, which is current.
    void EnterSeatPhase(int phase, int seat);
    // The prompt "请等待其他玩家操作" while another seat decides.
    void ShowWaitForOthers();
    // My claim was sent and waits for the others: the phase it waits in and the prompt.
    void EnterClaimWait(int phase);
    // My claim was refused outright: while the card is still mine to decide on, the buttons I
    // was offered come back.
    void OfferAgainAfterRefusal(int32_t code);
    // Whether two cards are of the same kind for a peng or a gang (the long cards' kind; the
    // poker deck's rank).
    virtual bool IsSameKind(int32_t cardId, int32_t otherId) const;
    // Whether my card counts among the three of a gang on the table card (a hand card; the poker
    // deck's exposed three too).
    virtual bool CountsForGang(const CCardControl& card, const CCardControl& tableCard) const;
    // The card on the table with my cards of its kind that a peng (hand cards) or a gang takes,
    // in child order; null when no card lies there.
    CCardControl* TableCardAndMyCardsOfItsKind(std::vector<CCardControl*>& same, bool forGang);
    // My gang request with the three other cards of the kind (exactly three); it waits in the
    // phase given once accepted.
    void SendGang(int32_t request, int32_t seat, int32_t cardId, const std::vector<CCardControl*>& others,
                  int waitPhase);
    // The claimed table card and the claimer's hand cards of the ids become a meld, with the
    // claim's effect; a hand card not found leaves no gap in the meld.
    void MeldTableCard(int seat, CSeatControl& claimer, CCardControl& tableCard,
                               std::span<const int32_t> handIds, int32_t meldType);
    // The gang card becomes the fourth card of the claimer's exposed three that holds the card
    // named (the exposed cards are seen by every seat, so it is looked up by its id alone); false,
    // nothing moved, when the claimer has no exposed card of that id.
    bool JoinExposedThree(CSeatControl& claimer, CCardControl& gangCard, int32_t gangId, int32_t exposedId);
    // The same with the gang's effect, for a gang on the table card.
    bool GangOntoExposedThree(int seat, CSeatControl& claimer, CCardControl& gangCard, int32_t exposedId);
    // A peng's meld is shown: what comes next (the claimer's continue request; the poker deck's
    // replacement cards first).
    // After the peng's meld; in is the claim's head as the handler read it, record the whole.
    virtual void AfterPengMeld(int seat, const CClaimView& in, std::span<const uint8_t> record);
    // A seat played: the claims of the last card end, the table's cards go to their seats' discards.
    void ClearTableForPlayedCard(CSeatControl& player);
    // Every seat's cards on the table go to its discards.
    void DiscardAllTableCards();
    // The played card lies face up on the player's table place (at the cell given, where it lay
    // without one) at the point given, the glow around it.
    void LayCardOnTable(CCardControl& card, CSeatControl& player, std::optional<SeatCell> cell, int32_t cardId,
                        EnginePoint at, double glowAngle);
    // The others may claim the played card: the record's action flags from offset 24 by seat.
    void OpenClaimsOnPlayedCard(const CCardPlayedView& in);
    // One second of the turn clock: its count-down, the default action, automatic play; at 0 the
    // silence checks.
    void OnTurnClockTick();
    // Automatic play's chi: the partner card for the table card is chosen for me; false when
    // my hand holds none.
    virtual bool AutoPlayChi();

    CCardGameApp* m_App = nullptr;
    int m_TurnTimerId = 0;
    int m_BankerSeat = -1;
    int m_MyChair = 0;
    int m_IsLookerOn = 0;
    std::array<StealOption, 5> m_StealOptions{};
    int m_StealOptionCount = 0;
    // Control ids, looked up when used: the cards may be gone by then.
    int32_t m_ChiPartner = 0;
    int32_t m_BankerExtraCard = 0;
    // The banker flip's card while it turns, 0 once the flip has ended; the card of a flip the
    // deal ended before its own end came.
    int32_t m_BankerFlipCard = 0;
    int32_t m_BankerFlipEndedByDeal = 0;
    // The action flags the buttons last showed.
    uint32_t m_OfferedActions = 0;
    int m_HighlightCode = -1;
    // The claim and decision effects still on the table; the round's end takes them away.
    std::vector<int32_t> m_actionEffectIds;
    // What the round's end put on the table by the screen's size or a seat's place (the cards
    // nobody drew and their frame, the win pictures): the layout puts each again where it
    // belongs when the screen takes a new size. The reset forgets them.
    struct RoundEndPicture
    {
        int32_t entityId = 0;
        std::function<EnginePoint()> place;
        int32_t keptInViewDownTo = 0;
    };
    std::vector<RoundEndPicture> m_roundEndPictures;
    // From the round's end to the next round's start or reset: a step still under way from
    // before the end (a drawn card's, a replacement card's) enters no turn and shows no clock.
    bool m_roundEnded = false;
    uint32_t m_turnsGiven = 0;
    std::string m_MusicName;
    int m_MusicIndex = 0;
    int m_Phase = PHASE_IDLE;
    int m_PlayerCount = 4;
    int m_SilenceSeconds = 0;
    // The network-lost box has been shown; the window goes after it.
    bool m_NetworkLostShown = false;
    std::array<int, 4> m_ReadySeats{};
    std::array<int32_t, kObjectSlots> m_Objects{};
    uint32_t m_BannerColour = 0;
    // While the banner is hidden, or pictures cover every pixel its steps would recolour, its
    // steps draw their colours as always, but the canvas is recoloured only when it can show:
    // these are the colours it would have replaced since. Emptied, the count goes up.
    std::vector<uint32_t> m_BannerColoursWaiting;
    uint64_t m_BannerColoursLaid = 0;
    // What the next step (and the colours waiting) would recolour: the canvas rectangle that
    // holds every pixel of the banner's colour and of the colours waiting, found on the canvas
    // as it was at that write stamp, with that many colours waiting since that count.
    mutable EngineRect m_BannerColourArea;
    mutable uint64_t m_BannerColourAreaStamp = 0;
    mutable uint64_t m_BannerColourAreaLaid = 0;
    mutable size_t m_BannerColourAreaWaiting = 0;
    mutable uint32_t m_BannerColourAreaOf = 0;
    // Each pixel value of the canvas at that write stamp with the rectangle holding its pixels:
    // while colours wait the canvas stays as it is, and each new colour is looked up, not scanned.
    mutable std::unordered_map<uint32_t, EngineRect> m_BannerCanvasColours;
    mutable uint64_t m_BannerCanvasColoursStamp = 0;
    // Whether pictures above cover that area, as the screen stood after that many frames.
    mutable bool m_BannerCovered = false;
    mutable int64_t m_BannerCoverKnownAt = -1;
    mutable EngineRect m_BannerCoverKnownFor;
    // When automatic play last ended, so the click that ended it cannot start it again.
    uint32_t m_AutoPlayEndedTick = 0;
    bool m_AutoPlayEndedValid = false;
    std::function<int()> m_Random;

private:
    // See m_BannerColourArea.
    EngineRect BannerColourArea(const CEntity& banner) const;
    // Pictures above cover all of that area (or it is empty), as the screen stood after the
    // last frame drawn.
    bool IsBannerColourAreaCovered(const CEntity& banner) const;
    // Keeps the banner's colour waiting and takes the new one.
    void KeepBannerColourWaiting(uint32_t colour);
    // The result box cleared and its picture drawn over it, or the same put back from the last
    // time while everything it is drawn from is as it was then.
    void DrawResultBoxBackground(CEntity& box, const PictureFrame& picture);

    // What the result box's background was drawn from and what it left, for the next round.
    struct ResultBoxBackground
    {
        std::vector<uint64_t> inputs;
        std::vector<uint8_t> picturePixels;
        std::vector<uint8_t> palette;
        std::vector<uint32_t> shownRows;
        CPlaneEntity::CanvasCopy canvas;
        bool valid = false;
    };
    ResultBoxBackground m_ResultBoxBackground;
    // The result box as drawn at its picture's size; a table too low for it shows it shrunk.
    CPlaneEntity::CanvasCopy m_resultBoxWhole;
    bool m_resultBoxShrunk = false;
    EnginePoint m_resultOkWholeSize{0, 0};

    const CardTableLayout* m_Layout;
    bool m_SmallScreen = false;
    int32_t m_ScreenWidth = 1920;
    int32_t m_ScreenHeight = 1080;
};
