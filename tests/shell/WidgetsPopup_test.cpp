// The gradient painter's bands and fills, and the slide-up popups offscreen on a fixed work
// area, driven timer tick by timer tick: rise, stay, sink, placement, hooks and self-deletion,
// and the look-card question's portrait, labels and answers.
#include "shell/controls/ControlSupport.h"
#include "shell/controls/GradientFill.h"
#include "shell/controls/LinkLabel.h"
#include "shell/controls/LookCardAskDlg.h"
#include "shell/controls/SlidePopupDlg.h"

#include "engine/core/EngineLog.h"
#include "engine/resource/ResourceManager.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Red is in the lowest byte and blue in the third: 128 * 65536 + 128 * 256 = 8421376.
constexpr uint32_t kTeal = 8421376;  // red 0, green 128, blue 128
const QRect kWorkArea(0, 0, 1024, 740);

// Bands hold lengths and no positions, so their sum shows whether they fill a range without gap or
// overlap.
int TotalLength(const std::vector<GradientBand>& bands)
{
    return std::accumulate(bands.begin(), bands.end(), 0, [](int sum, const GradientBand& band) {
        return sum + band.length;
    });
}

// Encodes a small picture in memory, as a program resource would deliver it. The length is passed
// on explicitly because BMP data contains zero bytes, at which a plain C string would end.
std::string BmpBytes(QColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Counts its hooks.
class CCountingPopup : public CSlidePopupDlg
{
public:
    // The counters are public so that tests can read them, and the overrides do nothing but count.
    int risen = 0;
    int riseHalf = 0;
    int sinkThird = 0;
    int sinkHalf = 0;

protected:
    void OnRisen() override { ++risen; }
    void OnRiseHalf() override { ++riseHalf; }
    void OnSinkThird() override { ++sinkThird; }
    void OnSinkHalf() override { ++sinkHalf; }
};

// Popups share state across the class: the work area source, the hooks that fire once and the
// number open. The fixture sets the first two for each test and drives the timers by hand, so
// nothing waits for real time.
class WidgetsPopupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "WidgetsPopup_test";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { s_app.reset(); }
    void SetUp() override
    {
        SetEngineLogSink([](std::string_view) {});
        CSlidePopupDlg::SetWorkAreaSource([] { return kWorkArea; });
        // The mid-way hooks fire once in the whole process, so without this a test's result would
        // depend on which tests ran before it.
        CSlidePopupDlg::RearmOnceHooks();
        // The player holds a pointer to this fixture, so TearDown must replace it before the
        // fixture is destroyed.
        controls::SetControlSoundPlayer([this](int id) { m_sounds.push_back(id); });
    }
    void TearDown() override
    {
        // No event loop runs here, so popups waiting for deletion are deleted by hand. This comes
        // first, while the sources they may still use are in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CSlidePopupDlg::SetWorkAreaSource({});
        controls::SetControlSoundPlayer({});
        CResourceManager::Instance().SetProgramResourceSource({});
        SetEngineLogSink({});
    }

    // Ticks the slide timer until the popup stands; the number of ticks.
    static int RiseFully(CSlidePopupDlg& popup)
    {
        int ticks = 0;
        // The slide timer stops by itself once the popup stands. The limit of 1000 keeps a popup
        // that never stops from hanging the run.
        while (popup.IsTimerRunning(CSlidePopupDlg::kSlideTimer) && ticks < 1000) {
            popup.FireTimer(CSlidePopupDlg::kSlideTimer);
            ++ticks;
        }
        return ticks;
    }
    // Runs a popup's timers as time would, until it has deleted itself; the milliseconds taken.
    static int64_t RunToEnd(CSlidePopupDlg* popup)
    {
        // Turns null when the popup deletes itself, which ends the loop.
        QPointer<CSlidePopupDlg> alive(popup);
        int64_t elapsed = 0;
        for (int guard = 0; alive && guard < 10000; ++guard) {
            if (alive->IsTimerRunning(CSlidePopupDlg::kSlideTimer)) {
                // The period is read before the timer fires, because firing may stop the timer,
                // after which its period reads 0.
                elapsed += alive->TimerPeriod(CSlidePopupDlg::kSlideTimer);
                alive->FireTimer(CSlidePopupDlg::kSlideTimer);
            } else if (alive->IsTimerRunning(CSlidePopupDlg::kStayTimer)) {
                elapsed += alive->TimerPeriod(CSlidePopupDlg::kStayTimer);
                alive->FireTimer(CSlidePopupDlg::kStayTimer);
            } else {
                // A living popup with no timer running would never end, so the loop gives up and
                // the result is -1.
                break;
            }
            // The popup asks for a deferred deletion, which Qt carries out when this event is
            // delivered. Without it the pointer would stay set after the popup has finished.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return alive ? -1 : elapsed;
    }

    std::vector<int> m_sounds;
    static inline std::unique_ptr<QApplication> s_app;
};

TEST_F(WidgetsPopupTest, Gradient_StepsFollowTheLargestChannelDifference)
{
    CGradientFill fill;
    std::vector<GradientBand> bands;
    // Red differs by 10 over 100 pixels, which gives ten steps of ten pixels each.
    fill.BuildSteps(bands, 0x000000, 0x00000A, 100, 0, 100, CGradientFill::kUnlimitedSteps);
    ASSERT_EQ(bands.size(), 10u);
    for (size_t k = 0; k < bands.size(); ++k) {
        EXPECT_EQ(bands[k].length, 10);
        // Step k has the colour at its start, so the last one is 9 and the end colour 10 is not
        // reached.
        EXPECT_EQ(bands[k].color, uint32_t(k));
    }
    // Capped by the step limit and by the length; the last step ends at the length.
    bands.clear();
    // Nine pixels do not divide evenly by four steps, yet the lengths must still add up to nine.
    // Step 1 has 255 * 1 / 4 = 63 in each channel.
    fill.BuildSteps(bands, 0x000000, 0xFFFFFF, 9, 0, 9, 4);
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(TotalLength(bands), 9);
    EXPECT_EQ(bands[1].color, controls::MakeColorRef(63, 63, 63));
    bands.clear();
    // The channels differ by 255, but three pixels have room for no more than three steps.
    fill.BuildSteps(bands, 0x000000, 0xFFFFFF, 3, 0, 3, CGradientFill::kUnlimitedSteps);
    EXPECT_EQ(bands.size(), 3u);
    // Equal colours: one step.
    bands.clear();
    // The range from 10 to 20 is a part of the length of 50, and the band covers just that part.
    fill.BuildSteps(bands, kTeal, kTeal, 50, 10, 20, CGradientFill::kUnlimitedSteps);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].length, 10);
}

TEST_F(WidgetsPopupTest, Gradient_PegsShareTheLengthAndAnOffsetRotatesThePattern)
{
    CGradientFill fill;
    fill.SetColors({kTeal, kTeal, 0xFFFFFF});
    // Three colours form two pairs. With no weights given, each pair gets half of the length, in
    // percent.
    ASSERT_EQ(fill.Weights().size(), 2u);
    EXPECT_DOUBLE_EQ(fill.Weights()[0], 50.0);

    const std::vector<GradientBand> bands = fill.BuildBands(0, 120, 0, 120, CGradientFill::kUnlimitedSteps);
    EXPECT_EQ(TotalLength(bands), 120);
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands.front().color, kTeal);
    EXPECT_EQ(bands.front().length, 60);  // the first pair is one colour
    // The second pair goes from red 0 to 255 in 60 pixels, so it has 60 one-pixel steps. The last
    // has index 59, and 59 * 255 / 60 is 250 in integers, just short of white.
    EXPECT_EQ(bands.back().color & 0xFF, 59u * 255 / 60);  // the last of 60 steps

    // The offset of 30 starts the pattern in the middle of the teal part. The first 30 pixels are
    // the rest of it, then come the 60 of the fade, and the 30 cut off at the start return at the
    // end.
    const std::vector<GradientBand> rotated = fill.BuildBands(30, 120, 0, 120, CGradientFill::kUnlimitedSteps);
    EXPECT_EQ(TotalLength(rotated), 120);
    EXPECT_EQ(rotated.front().color, kTeal);
    EXPECT_EQ(rotated.front().length, 30);
    EXPECT_EQ(rotated.back().color, kTeal);
    EXPECT_EQ(rotated.back().length, 30);

    // A step limit of 0 still fills the whole range from 10 to 50. An empty length or a range that
    // runs backwards gives no bands.
    EXPECT_EQ(TotalLength(fill.BuildBands(0, 120, 10, 50, 0)), 40);
    EXPECT_TRUE(fill.BuildBands(0, 0, 0, 10, 0).empty());
    EXPECT_TRUE(fill.BuildBands(0, 100, 60, 20, 0).empty());
}

TEST_F(WidgetsPopupTest, Gradient_DrawsAlongItsDirection)
{
    CGradientFill fill;
    fill.SetColors({0x000000, 0xFFFFFF});
    struct Case
    {
        int direction;
        QPoint dark;
        QPoint light;
    };
    // For each direction, the pixel where the gradient starts and the one where it ends.
    const Case cases[] = {
        {CGradientFill::kTopToBottom, {5, 0}, {5, 99}},
        {CGradientFill::kBottomToTop, {5, 99}, {5, 0}},
        {CGradientFill::kLeftToRight, {0, 50}, {9, 50}},
        {CGradientFill::kRightToLeft, {9, 50}, {0, 50}},
    };
    for (const Case& test : cases) {
        fill.SetDirection(test.direction);
        QImage image(10, 100, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        fill.Draw(painter, 0, 0, 10, 100);
        // The painter has to let go of the image before its pixels are read and before the image
        // is destroyed.
        painter.end();
        EXPECT_LT(image.pixelColor(test.dark).red(), 40) << test.direction;
        // Across the width there are just ten steps, and the last has 9 * 255 / 10 = 229. The
        // threshold of 200 leaves room for that.
        EXPECT_GT(image.pixelColor(test.light).red(), 200) << test.direction;
        EXPECT_EQ(image.pixelColor(test.dark).red(), image.pixelColor(test.dark).blue());
    }
    // A band limit paints only the first part.
    fill.SetDirection(CGradientFill::kTopToBottom);
    QImage image(10, 100, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    // The band runs from 0 up to but not including 40, so row 39 is painted and row 40 is not.
    fill.Draw(painter, 0, 0, 10, 100, 0, 40);
    painter.end();
    EXPECT_NE(image.pixelColor(5, 39), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(5, 40), QColor(Qt::magenta));
}

TEST_F(WidgetsPopupTest, Gradient_HostileSizesAndPegsNeverCrash)
{
    QImage image(16, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    CGradientFill empty;
    empty.Draw(painter, 0, 0, 16, 16);
    CGradientFill one;
    one.SetColors({kTeal});
    one.Draw(painter, 0, 0, 16, 16);
    // A single colour has no pair to blend, yet it fills the area evenly.
    EXPECT_EQ(controls::ToColorRef(image.pixelColor(8, 8)), kTeal);
    CGradientFill fill;
    fill.SetColors({0, 0xFFFFFF, 0x00FF00});
    fill.SetScale(-3.0f);
    // The sides of 2^30 and the band from -7 go far beyond the 16-pixel image. These calls have to
    // end in reasonable time; no pixel is compared.
    fill.Draw(painter, 0, 0, 1 << 30, 1 << 30, -7, 12345678);
    fill.Draw(painter, 10, 10, -100, -100);
    fill.SetScale(1e30f);
    fill.SetDirection(99);
    fill.Draw(painter, -5, -5, 20000, 20);
    std::vector<uint32_t> many(100000, 0x123456);
    fill.SetColors(many);
    // 100000 colours are cut to the limit when they are set, so the drawing afterwards works on
    // the shorter list.
    EXPECT_EQ(fill.Colors().size(), CGradientFill::kMaxPegs);
    fill.Draw(painter, 0, 0, 16, 16);
}

TEST_F(WidgetsPopupTest, Popup_StopsRisingFiveOrFewerPixelsShortOfItsHeight)
{
    // The rise ends five pixels short: 80 gives 75 and 120 gives 115.
    for (const auto& [height, visible] : {std::pair{80, 75}, std::pair{120, 115}}) {
        // The popup deletes itself after sinking, so the test holds a plain pointer and does not
        // use it after RunToEnd.
        auto* popup = new CCountingPopup;
        popup->SetSize(160, height);
        popup->SetStartColor(kTeal);
        ASSERT_TRUE(popup->Create(148, nullptr));
        EXPECT_EQ(popup->WindowRect().height(), 0);
        RiseFully(*popup);
        EXPECT_EQ(popup->geometry().height(), visible) << height;
        // The popup stands on the lower edge of the work area. QRect::bottom() is the last row
        // inside, 739, so one is added on both sides.
        EXPECT_EQ(popup->geometry().bottom() + 1, kWorkArea.bottom() + 1);
        // 1024 - 210 = 814. The popup is 160 wide, so 50 pixels stay free on its right.
        EXPECT_EQ(popup->geometry().left(), kWorkArea.width() - 210);
        EXPECT_EQ(popup->risen, 1);
        // No show time was set, so this is the default stay of three seconds.
        EXPECT_EQ(popup->TimerPeriod(CSlidePopupDlg::kStayTimer), 3000u);
        EXPECT_TRUE(popup->isVisible());
        // The popup is visible but must not take the focus from the window the user is working in.
        EXPECT_FALSE(popup->isActiveWindow());
        EXPECT_GT(RunToEnd(popup), 0);
    }
    EXPECT_EQ(CSlidePopupDlg::OpenCount(), 0);
}

TEST_F(WidgetsPopupTest, Popup_TwoPopupsStandTenPixelsApartAtTheSameHeight)
{
    auto* first = new CCountingPopup;
    first->SetStartColor(kTeal);
    first->Create(148, nullptr);
    auto* second = new CCountingPopup;
    second->SetStartColor(kTeal);
    second->Create(148, nullptr);
    EXPECT_EQ(CSlidePopupDlg::OpenCount(), 2);
    // Both popups are ticked in turn so that they rise side by side. The check after the loop
    // shows that 30 ticks were enough.
    for (int i = 0; i < 30; ++i) {
        first->FireTimer(CSlidePopupDlg::kSlideTimer);
        second->FireTimer(CSlidePopupDlg::kSlideTimer);
    }
    EXPECT_FALSE(first->IsTimerRunning(CSlidePopupDlg::kSlideTimer));
    // The later popup stands ten pixels further left, at the same height.
    EXPECT_EQ(first->geometry().left() - second->geometry().left(), 10);
    EXPECT_EQ(first->geometry().top(), second->geometry().top());
    // The mid-way hooks fire once in the process; the risen hook for each popup.
    EXPECT_EQ(first->riseHalf + second->riseHalf, 1);
    EXPECT_EQ(first->risen, 1);
    EXPECT_EQ(second->risen, 1);
    // Starts the sinking directly instead of waiting for the stay to end.
    first->StartHide();
    second->StartHide();
    RunToEnd(first);
    RunToEnd(second);
    EXPECT_EQ(CSlidePopupDlg::OpenCount(), 0);
}

TEST_F(WidgetsPopupTest, Popup_SinksAfterItsStayAndDeletesItself)
{
    auto* popup = new CCountingPopup;
    popup->SetSize(200, 120);
    popup->SetStartColor(kTeal);
    popup->Create(148, nullptr);
    QPointer<CCountingPopup> alive(popup);
    const int riseTicks = RiseFully(*popup);
    // The height reaches 115 after 23 steps of five pixels, and one more tick ends the rise.
    EXPECT_EQ(riseTicks, 24);
    popup->FireTimer(CSlidePopupDlg::kStayTimer);
    EXPECT_FALSE(popup->IsRising());
    // A period of 0 means that the timer is not running: the stay is over and the slide timer
    // takes the popup down.
    EXPECT_EQ(popup->TimerPeriod(CSlidePopupDlg::kStayTimer), 0u);
    popup->FireTimer(CSlidePopupDlg::kSlideTimer);
    // The first sinking tick leaves the height at 115, so sinking takes as many ticks as rising.
    // The count below starts at 1 to include this tick.
    EXPECT_EQ(popup->geometry().height(), 115);
    int ticks = 1;
    while (alive && ticks < 100) {
        // The counter is noted before the tick, so a change shows that the hook fired in this very
        // step. By then the popup is down to at most 80, two thirds of 120.
        const int sinkThird = alive->sinkThird;
        alive->FireTimer(CSlidePopupDlg::kSlideTimer);
        ++ticks;
        if (alive && alive->sinkThird != sinkThird) {
            EXPECT_LE(alive->WindowRect().height(), 80);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(alive);
    EXPECT_EQ(ticks, 24);
    EXPECT_EQ(CSlidePopupDlg::OpenCount(), 0);
}

TEST_F(WidgetsPopupTest, Popup_PaintsItsGradientOverItsCurrentSize)
{
    auto* popup = new CCountingPopup;
    popup->SetSize(100, 60);
    popup->SetStartColor(kTeal);
    popup->Create(148, nullptr);
    RiseFully(*popup);
    // The popup stopped below its full height, so the image takes its current size. The gradient
    // has to fit that size, with the start colour at the top and the lighter end at the last row.
    QImage image(popup->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    popup->render(&image);
    EXPECT_EQ(controls::ToColorRef(image.pixelColor(50, 2)), kTeal);
    EXPECT_GT(image.pixelColor(50, image.height() - 1).red(), 100);
    popup->StartHide();
    RunToEnd(popup);
}

TEST_F(WidgetsPopupTest, Popup_HostileSizesAreCut)
{
    auto* popup = new CCountingPopup;
    // A negative width becomes 0 and an oversized height becomes the largest side. The negative
    // show time also becomes 0.
    popup->SetSize(-50, 1 << 30);
    popup->SetShowTime(-4);
    EXPECT_EQ(popup->PopupWidth(), 0);
    EXPECT_EQ(popup->PopupHeight(), CSlidePopupDlg::kMaxSide);
    EXPECT_EQ(popup->ShowTimeMs(), 0);
    popup->Create(148, nullptr);
    // The popup already exists, so a second Create is refused and leaves the first running.
    EXPECT_FALSE(popup->Create(148, nullptr));
    // RunToEnd returns -1 for a popup that does not finish, so 0 or more means it rose, sank and
    // was deleted even with no width.
    EXPECT_GE(RunToEnd(popup), 0);
}

class WidgetsLookCardTest : public WidgetsPopupTest
{
protected:
    // Sets everything up before Create and records each answer as a pair of user id and allow
    // flag. Start and end colour are the same, so the background is one plain teal. The popup
    // deletes itself, so callers run it to its end and do not free it.
    CLookCardAskDlg* Open(QWidget* owner, const LookCardAsker& asker)
    {
        auto* popup = new CLookCardAskDlg(owner, [this](int32_t userId, int allow) {
            m_answers.emplace_back(userId, allow);
        });
        popup->SetAsker(asker);
        popup->SetStartColor(kTeal);
        popup->SetEndColor(kTeal);
        popup->SetSize(160, 80);
        // The show time is in seconds, so the stay timer runs for 30000 milliseconds.
        popup->SetShowTime(30);
        popup->Create(CLookCardAskDlg::kTemplateId, nullptr);
        return popup;
    }
    std::vector<std::pair<int32_t, int>> m_answers;
};

TEST_F(WidgetsLookCardTest, LookCard_UnansweredSinksAfterItsShowTimeAndAnswersNothing)
{
    QWidget owner;
    CLookCardAskDlg* popup = Open(&owner, {4711, GBK_TEXT("旁观者"), "", 3});
    EXPECT_EQ(popup->AskerUserId(), 4711);
    EXPECT_EQ(popup->NameLabel()->Text(), GBK_TEXT("旁观者"));
    const int64_t elapsed = RunToEnd(popup);
    // 16 rising ticks, the stay, 16 sinking ticks.
    EXPECT_EQ(elapsed, 16 * 20 + 30000 + 16 * 20);
    // Answers travel through the event queue, so it is emptied first. Otherwise the list would be
    // empty even if an answer were on its way.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_answers.empty());
    EXPECT_TRUE(m_sounds.empty());
}

TEST_F(WidgetsLookCardTest, LookCard_AnswerGoesToTheOwnerOnceAndSinksAtOnce)
{
    QWidget owner;
    CLookCardAskDlg* popup = Open(&owner, {77, GBK_TEXT("甲"), "", 0});
    QPointer<CLookCardAskDlg> alive(popup);
    // The popup must stand with its stay timer running, so that the checks below can show the
    // answer stopping that timer.
    RiseFully(*popup);
    ASSERT_NE(popup->TimerPeriod(CSlidePopupDlg::kStayTimer), 0u);

    // Press and release hit the same point inside the label, which makes them a click.
    const QPoint at(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(popup->AllowLabel(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(popup->AllowLabel(), &release);
    EXPECT_TRUE(popup->IsAnswered());
    // The answer ends the stay at once, so the popup sinks without waiting for the rest of its
    // show time.
    EXPECT_FALSE(popup->IsRising());
    EXPECT_EQ(popup->TimerPeriod(CSlidePopupDlg::kStayTimer), 0u);
    EXPECT_EQ(m_sounds, std::vector<int>{CLookCardAskDlg::kAnswerSound});
    EXPECT_TRUE(m_answers.empty());  // queued behind the click
    popup->OnRefuse();                // a second answer is ignored
    // Delivers the queued answer. The refusal came after the click and is dropped, so one answer
    // arrives, with allow set to 1.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_EQ(m_answers[0], std::make_pair(int32_t(77), 1));
    RunToEnd(popup);
    EXPECT_FALSE(alive);
}

TEST_F(WidgetsLookCardTest, LookCard_RefuseAnswersZeroAndAGoneOwnerGetsNothing)
{
    auto owner = std::make_unique<QWidget>();
    CLookCardAskDlg* popup = Open(owner.get(), {5, "", "", 0});
    // Here the popup is still rising. An answer is accepted then too, and refusing sends 0.
    popup->OnRefuse();
    QCoreApplication::processEvents();
    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_EQ(m_answers[0].second, 0);
    RunToEnd(popup);

    popup = Open(owner.get(), {6, "", "", 0});
    // The owner goes while the popup is open and the popup outlives it, so the owner cannot be its
    // parent in Qt's sense.
    owner.reset();
    popup->OnAllow();
    QCoreApplication::processEvents();
    // The one answer is the earlier refusal. With the owner gone, the second popup's answer has no
    // one to go to and is dropped.
    EXPECT_EQ(m_answers.size(), 1u);
    RunToEnd(popup);
}

TEST_F(WidgetsLookCardTest, LookCard_LabelsAreWhiteAndTheNameHasNoLinkCursor)
{
    QWidget owner;
    CLookCardAskDlg* popup = Open(&owner, {1, GBK_TEXT("乙"), "", 0});
    EXPECT_EQ(popup->NameLabel()->TextColor(), 0xFFFFFFu);
    // The hover colour equals the text colour, so the name does not change under the mouse and
    // looks like plain text rather than a link.
    EXPECT_EQ(popup->NameLabel()->HoverColor(), 0xFFFFFFu);
    EXPECT_FALSE(popup->NameLabel()->HasHoverCursor());
    EXPECT_EQ(popup->AllowLabel()->LinkColor(), 0u);
    EXPECT_EQ(popup->AllowLabel()->HoverColor(), 0xFFFFFFu);
    EXPECT_TRUE(popup->AllowLabel()->HasHoverCursor());
    EXPECT_EQ(popup->AllowLabel()->Text(), GBK_TEXT("同意"));
    EXPECT_EQ(popup->RefuseLabel()->Text(), GBK_TEXT("拒绝"));
    EXPECT_TRUE(popup->AskLabel()->text().contains(QString::fromUtf8("看牌")));
    popup->StartHide();
    RunToEnd(popup);
}

TEST_F(WidgetsLookCardTest, LookCard_ShowsTheAskersPortraitOrTheDefault)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file name is appended directly to the folder, so the separator has to be part of it.
    const std::string dir = folder.path().toStdString() + "/";
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::red);
    // A portrait file is named after its number, followed by "_0.bmp". BMP keeps the colours
    // exactly, so the pixels can be compared for equality.
    ASSERT_TRUE(face.save(QString::fromStdString(dir + "12_0.bmp"), "BMP"));
    {
        // The inner scope closes the file, so its contents are on disk before a popup tries to
        // read it.
        QFile broken(QString::fromStdString(dir + "13_0.bmp"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The first two letters are those of a real BMP file, so the failure comes from reading
        // the rest and not from a missing file.
        broken.write("BM not a picture");
    }
    const std::string defaultPortrait = BmpBytes(Qt::blue);
    // The source holds a reference to defaultPortrait, so it must be replaced before that string
    // goes out of scope. The call near the end of the test does this, and TearDown does it again
    // if the test stops early.
    CResourceManager::Instance().SetProgramResourceSource(
        [&defaultPortrait](int number, std::string_view type) -> std::optional<std::string> {
            if (number == CLookCardAskDlg::kDefaultPortraitResource && type == "bitmap")
                return defaultPortrait;
            return std::nullopt;
        });
    struct Case
    {
        int32_t number;
        QColor expected;
    };
    // 12 has a readable file and shows red. 99 has no file, 13 has a broken one and -1 is no valid
    // number, so these three fall back to the blue default.
    for (const Case& test : {Case{12, Qt::red}, Case{99, Qt::blue}, Case{13, Qt::blue}, Case{-1, Qt::blue}}) {
        QWidget owner;
        CLookCardAskDlg* popup = Open(&owner, {1, "", dir, test.number});
        const QPixmap portrait = popup->PortraitLabel()->pixmap();
        ASSERT_FALSE(portrait.isNull()) << test.number;
        EXPECT_EQ(portrait.toImage().pixelColor(2, 2), test.expected) << test.number;
        popup->StartHide();
        RunToEnd(popup);
    }
    // Without the default resource as well: no picture, no crash.
    CResourceManager::Instance().SetProgramResourceSource({});
    QWidget owner;
    CLookCardAskDlg* popup = Open(&owner, {1, "", dir, 99});
    EXPECT_TRUE(popup->PortraitLabel()->pixmap().isNull());
    popup->StartHide();
    RunToEnd(popup);
}

}  // namespace
