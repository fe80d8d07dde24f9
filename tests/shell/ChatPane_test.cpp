// The chat pane: the send path through a recording connection, the send interval, the lines
// it writes, its layout and the emoticon picker made from a folder the test writes.
#include "shell/ChatPane.h"

#include "SessionFixtures.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "shell/GameConnection.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace session_test;

namespace {

// Stands in for the connection and keeps the chat texts in a list. A text is recorded even when
// sendSucceeds is false, so a failing test can still count the attempt.
class CRecordingConnection : public CGameConnection
{
public:
    explicit CRecordingConnection(CGameApp& app) : CGameConnection(app) {}
    bool SendChat(const std::string& text) override
    {
        sent.push_back(text);
        return sendSucceeds;
    }
    std::vector<std::string> sent;
    bool sendSucceeds = true;
};

// Hands the pane the recording connection, so that what it sends ends up in a list the tests can
// read. The application owns the connection; callers get a plain pointer.
class CChatTestApp : public CTestGameApp
{
public:
    CChatTestApp() : connection(*this) {}
    CGameConnection* GetConnection() override { return &connection; }
    CRecordingConnection connection;
};

// The document as UTF-8 text, each emoticon as "[face N]".
std::string Shown(const QTextDocument& document)
{
    std::string text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break goes before each block but the first, so a "\n" at the end of an expected text
        // means that the document ends with an empty block.
        if (block != document.begin())
            text += "\n";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            // A picture has no readable text of its own; its number is taken from the property
            // stored in its format.
            if (fragment.charFormat().isImageFormat())
                text += "[face " + std::to_string(fragment.charFormat().property(kChatFaceNumberProperty).toInt()) + "]";
            else
                text += fragment.text().toStdString();
        }
    }
    return text;
}

// Finds the first fragment whose whole text equals the one given. A part of a fragment does not
// match, and with no match the result is a default format, on which the colour and weight checks
// then fail.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text)
                return it.fragment().charFormat();
    return QTextCharFormat();
}

// A failed save ends only this helper and marks the test as failed; the calling test runs on.
void WriteBitmap(const std::filesystem::path& path, QColor color)
{
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "BMP"));
}

// Gives each test a fresh pane of 300 by 200 on a fake clock, with a program folder of its own
// below the temporary directory.
class ChatPaneTest : public testing::Test
{
protected:
    // Qt needs its application object before the first widget is made.
    static void SetUpTestSuite() { EnsureQtTestApplication(); }
    void SetUp() override
    {
        platform::SetClock(&clock);
        root = std::filesystem::temp_directory_path() / ("chat_pane_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "face");
        // The program folder is set before the pane gets its face folder, because that path is
        // derived from ProgramDirGbk.
        platform::SetProgramDir(root.string() + "/");
        app = std::make_unique<CChatTestApp>();
        pane = std::make_unique<CGameChatView>(*app);
        pane->resize(300, 200);
        pane->OnInitialUpdate();
        pane->SetFaceDir(platform::ProgramDirGbk() + "face\\");
    }
    void TearDown() override
    {
        // The pane was built on a reference to the application, so it goes first. The clock is a
        // member of this fixture and must be unhooked before the fixture is destroyed.
        pane.reset();
        app.reset();
        platform::SetClock(nullptr);
        std::error_code ignored;
        // Undoes the read-only mark that WriteFaces puts on this file. Most tests never write it,
        // and the error code swallows that case.
        std::filesystem::permissions(root / "face" / "26.bmp", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }
    // Fills the input box from GBK bytes without sending; tests call SendChatLine themselves.
    void Type(const std::string& gbk) { pane->OnSetInput(gbk); }
    std::string Chat() const { return Shown(*pane->GetChatView().document()); }
    std::vector<std::string>& Sent() { return app->connection.sent; }
    // Registers a looker-on under the user id by which chat and call records later find the name.
    // The highlighted mark is a flag in integer field 4.
    void AddLooker(int32_t userId, const std::string& name, bool highlighted)
    {
        PlayerInfo player = MakePlayer(userId, 0, 1, name);
        if (highlighted)
            player.SetInt(4, int32_t(PlayerInfo::kHighlightedFlag));
        ASSERT_GE(app->AddLookerOn(player), 0);
    }

    // Starting at 50000 rather than 0 puts the first send well beyond the two-second interval, as
    // the last send time begins at 0.
    platform::FakeClock clock{50000};
    std::filesystem::path root;
    std::unique_ptr<CChatTestApp> app;
    std::unique_ptr<CGameChatView> pane;
};

TEST_F(ChatPaneTest, TypedLineIsSentEchoedAndKeptInTheList)
{
    Type("hello");
    pane->SendChatLine();
    ASSERT_EQ(Sent(), std::vector<std::string>{"hello"});
    EXPECT_EQ(Chat(), " 我说: hello\n");
    EXPECT_EQ(FormatOf(*pane->GetChatView().document(), "hello").foreground().color(), QColor(64, 128, 128));
    // A successful send moves the line from the input to the drop-down list and notes the clock's
    // time for the interval check.
    EXPECT_TRUE(pane->GetInputBox().currentText().isEmpty());
    ASSERT_EQ(pane->GetInputBox().count(), 1);
    EXPECT_EQ(pane->GetInputBox().itemText(0), "hello");
    EXPECT_EQ(pane->GetLastSendTime(), 50000u);
}

TEST_F(ChatPaneTest, EmptyInputSendsNothing)
{
    pane->SendChatLine();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Chat(), "");
}

TEST_F(ChatPaneTest, SecondLineWithinTwoSecondsStaysInTheInputBox)
{
    Type("one");
    pane->SendChatLine();
    // At 1999 ms the line is refused and stays typed. One more millisecond makes exactly 2000,
    // which is enough.
    clock.Advance(1999);
    Type("two");
    pane->SendChatLine();
    EXPECT_EQ(Sent(), std::vector<std::string>{"one"});
    EXPECT_EQ(pane->GetInputBox().currentText(), "two");
    clock.Advance(1);
    pane->SendChatLine();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ChatPaneTest, SeventyCharacterInputSendsAndEchoesItsFirstSixtyOne)
{
    // The cut comes before both sending and echoing, so the player sees the same 61 bytes that go
    // out.
    Type(std::string(70, 'a'));
    pane->SendChatLine();
    ASSERT_EQ(Sent(), std::vector<std::string>{std::string(61, 'a')});
    EXPECT_EQ(Chat(), " 我说: " + std::string(61, 'a') + "\n");
}

TEST_F(ChatPaneTest, InputIsCutOnAWholeCharacter)
{
    // The limit is 61 bytes. Only one byte is left after the 60 letters and the next character
    // needs two, so it is dropped whole.
    Type(std::string(60, 'a') + GBK_TEXT("你好"));
    EXPECT_EQ(pane->GetInputText(), std::string(60, 'a'));
}

TEST_F(ChatPaneTest, LineThatCannotBeSentIsNotEchoedAndStaysTyped)
{
    app->connection.sendSucceeds = false;
    Type("lost");
    pane->SendChatLine();
    // The attempt reached the connection, but the last send time stays 0, so the interval does not
    // hold up another try.
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Chat(), "");
    EXPECT_EQ(pane->GetInputBox().currentText(), "lost");
    EXPECT_EQ(pane->GetLastSendTime(), 0u);
}

TEST_F(ChatPaneTest, EmoticonIsSentAsItsTagAndEchoedAsThePicture)
{
    WriteBitmap(root / "face" / "5.bmp", Qt::red);
    pane->SendFace(5);
    // The empty tag in front opens plain default text before the tag that names the emoticon.
    EXPECT_EQ(Sent(), std::vector<std::string>{"<><z=5>"});
    EXPECT_EQ(Chat(), " 我说：[face 5]\n");
    // The same interval holds between a line and an emoticon.
    Type("soon");
    // The clock has not moved since the emoticon went out, so neither the line nor the second
    // emoticon adds to the one text sent.
    pane->SendChatLine();
    pane->SendFace(6);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(ChatPaneTest, ChatFromOthersUsesTheSendersNameAndHighlightedStyle)
{
    // This name holds a complete emoticon tag. It must come out as text with a full-width bracket,
    // not as a picture.
    AddLooker(7, "bob<z=5>", false);
    AddLooker(8, "vip", true);
    ChatRecord chat;
    chat.header.userId = 7;
    chat.text = "hi";
    pane->OnChatReceived(chat);
    chat.header.userId = 8;
    chat.text = "yo";
    pane->OnChatReceived(chat);
    // A name is text, never markup.
    EXPECT_EQ(Chat(), " bob＜z=5>说: hi\n vip说: yo\n");
    QTextCharFormat yo = FormatOf(*pane->GetChatView().document(), "yo");
    EXPECT_EQ(yo.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(yo.fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(yo.fontPointSize(), 15.0);
}

TEST_F(ChatPaneTest, CallLineNamesCallerAndCalled)
{
    AddLooker(7, "bob", false);
    AddLooker(9, "ann", false);
    CallRecord call;
    call.header.userId = 7;
    call.calledUserId = 9;
    // The record carries only two user ids; both names come from the lookers added above.
    pane->OnCalled(call);
    EXPECT_EQ(Chat(), " bob呼叫 ann\n");
    EXPECT_EQ(FormatOf(*pane->GetChatView().document(), "ann").foreground().color(), QColor(0, 128, 0));
}

TEST_F(ChatPaneTest, HighlightedLookerOnComesAndGoesWithoutALine)
{
    PlayerInfo vip = MakePlayer(8, 0, 1, "vip");
    vip.SetInt(4, int32_t(PlayerInfo::kHighlightedFlag));
    // A highlighted player leaves no trace in the chat on joining or leaving, while the plain one
    // below gets a line for each, with the nickname in brackets.
    pane->OnLookerJoined(vip);
    pane->OnLookerLeft(vip);
    EXPECT_EQ(Chat(), "");
    PlayerInfo plain = MakePlayer(9, 0, 1, "ann", "nick");
    pane->OnLookerJoined(plain);
    pane->OnLookerLeft(plain);
    EXPECT_EQ(Chat(), " ann[nick]进入旁观 \n ann[nick]退出旁观 \n");
}

TEST_F(ChatPaneTest, NoticeAllowsLinksAndLargerSizesOnlyWhileItIsAppended)
{
    pane->ShowNotice("<s=3000,e=l>http://example.com/n");
    QTextCharFormat notice = FormatOf(*pane->GetChatView().document(), "http://example.com/n");
    EXPECT_TRUE(notice.isAnchor());
    // Text sizes are in twentieths of a point: 3000 gives 150 points here, while the usual maximum
    // of 300 gives the 15 points expected below.
    EXPECT_DOUBLE_EQ(notice.fontPointSize(), 150.0);
    EXPECT_FALSE(pane->GetChatView().AreLinksAllowed());
    EXPECT_EQ(pane->GetChatView().GetMaxTextSize(), 300);
    // The same tag again, now under the normal limits, proves that the notice's wider permissions
    // did not stay on.
    pane->AppendMarkup("<s=3000,e=l>after");
    QTextCharFormat after = FormatOf(*pane->GetChatView().document(), "after");
    EXPECT_FALSE(after.isAnchor());
    EXPECT_DOUBLE_EQ(after.fontPointSize(), 15.0);
}

TEST_F(ChatPaneTest, OnlyWebAddressesOfLinksReachTheBrowser)
{
    std::vector<std::string> opened;
    // Collects the addresses in place of opening a browser, so the list shows exactly what would
    // have been passed on.
    pane->SetLinkOpener([&](const std::string& address) { opened.push_back(address); });
    for (const char* link : {"http://a.example/x", "HTTPS://b.example", "www.c.example", "file:///etc/passwd",
                             "javascript:alert(1)", "http://a b", "-help", ""})
        pane->OnChatLink(link);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://a.example/x", "HTTPS://b.example", "http://www.c.example"}));
}

TEST_F(ChatPaneTest, LayoutPutsTheInputRowUnderTheChatView)
{
    // The input row takes the lowest 20 of the 200 pixels, and the button the last 20 of the 300
    // across. Hiding the button gives its width back to the input box.
    EXPECT_EQ(pane->GetChatView().geometry(), QRect(0, 0, 300, 180));
    EXPECT_EQ(pane->GetInputBox().geometry(), QRect(0, 180, 280, 20));
    EXPECT_EQ(pane->GetFaceButton().geometry(), QRect(280, 180, 20, 20));
    pane->ShowFaceButton(false);
    EXPECT_EQ(pane->GetInputBox().geometry(), QRect(0, 180, 300, 20));
    EXPECT_EQ(pane->GetFaceButton().size(), QSize(0, 0));
}

TEST_F(ChatPaneTest, EnteringTheTableShowsTheInputAndTheWelcomeLine)
{
    // The 55 in this text is also the id of the seated player "me" below.
    ASSERT_TRUE(app->ParseHandOver("1|host|2|3|0|55|7|1|0"));
    TableDataBuilder table;
    table.room.SetText(20, "Hall<z=1>", 64);
    table.room.SetText(212, "East", 64);
    table.seated.push_back(MakePlayer(44, 0, 0, "bob"));
    table.seated.push_back(MakePlayer(55, 1, 0, "me", "nick"));
    ASSERT_TRUE(app->SetTableData(table.Build()));
    // A child widget counts as visible only while its parent is shown, so without this the check
    // on the input box would fail.
    pane->show();
    pane->OnGameEntered();
    EXPECT_TRUE(pane->GetInputBox().isVisible());
    // Table numbers count from 0 inside and from 1 on screen.
    const std::string tableNo = std::to_string(app->GetTableNo() + 1);
    EXPECT_EQ(Chat(), " 欢迎来到Hall＜z=1>\n 您的位置： East 第" + tableNo + "桌\n");
    QTextCharFormat room = FormatOf(*pane->GetChatView().document(), QString::fromUtf8("Hall＜z=1>"));
    // 10715996 is 0xA3835C: red 92, green 131, blue 163.
    EXPECT_EQ(room.foreground().color(), QColor(92, 131, 163));
    EXPECT_EQ(room.fontWeight(), QFont::Bold);
}

TEST_F(ChatPaneTest, ClearEmptiesTheViewAndKeepsItReadOnly)
{
    pane->AppendMarkup("text");
    pane->OnClearChat();
    EXPECT_EQ(Chat(), "");
    EXPECT_TRUE(pane->GetChatView().isReadOnly());
}

TEST_F(ChatPaneTest, PhrasesFillTheListTrimmed)
{
    // The input mixes outer blanks, a CR before the line break and an empty line. Trimming removes
    // the first two and the empty line is skipped, which leaves two phrases.
    std::ofstream(root / "phrases.txt") << "  hello  \r\n\nbye\n";
    ASSERT_TRUE(pane->LoadPhrases("phrases.txt"));
    ASSERT_EQ(pane->GetInputBox().count(), 2);
    EXPECT_EQ(pane->GetInputBox().itemText(0), "hello");
    EXPECT_EQ(pane->GetInputBox().itemText(1), "bye");
    EXPECT_FALSE(pane->LoadPhrases("missing.txt"));
}

// Adds a set of face files to the pane's fixture. Tests call WriteFaces themselves, so one that
// needs other pictures starts with an empty folder.
class ChatPickerTest : public ChatPaneTest
{
protected:
    void WriteFaces()
    {
        // These 24 and number 300 are the 25 faces that the picker offers.
        for (int number = 1; number <= 24; ++number)
            WriteBitmap(root / "face" / (std::to_string(number) + ".bmp"), Qt::red);
        WriteBitmap(root / "face" / "300.bmp", Qt::blue);
        // Not offered: number 0, no number, read-only, not a bitmap, not a .bmp.
        WriteBitmap(root / "face" / "0.bmp", Qt::red);
        WriteBitmap(root / "face" / "abc.bmp", Qt::red);
        WriteBitmap(root / "face" / "26.bmp", Qt::red);
        std::filesystem::permissions(root / "face" / "26.bmp", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        std::ofstream(root / "face" / "27.bmp") << "broken";
        std::ofstream(root / "face" / "28.txt") << "text";
        // The keys are face numbers and the values the tips, in GBK. Most faces have no entry, and
        // such a face gets an empty tip.
        std::ofstream(root / "face" / "face.ini") << "[Remark]\n3=" << GBK_TEXT("微笑") << "\n300=far\n";
    }
};

TEST_F(ChatPickerTest, TwentyFiveFacesMakeAPickerOfThreeRows)
{
    WriteFaces();
    CFaceWnd& picker = pane->GetFacePicker();
    picker.LoadFaces();
    ASSERT_EQ(picker.GetFaceCount(), 25);
    // Ten cells of 24 pixels make a row of 240, and 25 faces need three rows, so the height is 72.
    // The last face, index 24, sits in column 4 of row 2, at (96, 48).
    EXPECT_EQ(picker.size(), QSize(240, 72));
    std::vector<int32_t> numbers;
    for (const FaceEntry& face : picker.Faces())
        numbers.push_back(face.number);
    for (int32_t refused : {0, 26, 27, 28})
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), refused), 0) << refused;
    for (int index = 0; index < 25; ++index) {
        CImageButton* button = picker.FaceButton(index);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->geometry(), QRect(24 * (index % 10), 24 * (index / 10), 24, 24));
        EXPECT_TRUE(button->HasIconIn());
    }
    for (size_t index = 0; index < picker.Faces().size(); ++index) {
        const FaceEntry& face = picker.Faces()[index];
        EXPECT_EQ(face.image.size(), QSize(20, 20));
        // Looks faces up by number, as the order of the list is not what is tested here.
        if (face.number == 3) {
            EXPECT_EQ(picker.FaceButton(int(index))->TipText(), GBK_TEXT("微笑"));
        } else if (face.number == 1) {
            EXPECT_EQ(picker.FaceButton(int(index))->TipText(), "");
        }
    }
}

TEST_F(ChatPickerTest, ChoosingAFaceHidesThePickerAndSendsIt)
{
    WriteFaces();
    pane->show();
    pane->OpenFacePicker();
    CFaceWnd& picker = pane->GetFacePicker();
    EXPECT_TRUE(picker.isVisible());
    // The picker's geometry is compared in screen coordinates, so the button's corner is mapped to
    // them first.
    const QRect button(pane->GetFaceButton().mapToGlobal(QPoint(0, 0)), pane->GetFaceButton().size());
    EXPECT_EQ(picker.geometry().right(), button.right());
    // QRect::bottom is the last row inside the rectangle. Adding 1 gives the first row below the
    // picker, which must be the top of the button.
    EXPECT_EQ(picker.geometry().bottom() + 1, button.top());

    // A face numbered above 256 is shown, but choosing it does nothing.
    for (size_t index = 0; index < picker.Faces().size(); ++index)
        if (picker.Faces()[index].number == 300)
            picker.FaceButton(int(index))->click();
    EXPECT_TRUE(Sent().empty());
    // The refused click also leaves the picker open, so another face can be chosen straight away.
    EXPECT_TRUE(picker.isVisible());

    for (size_t index = 0; index < picker.Faces().size(); ++index)
        if (picker.Faces()[index].number == 3)
            picker.FaceButton(int(index))->click();
    EXPECT_EQ(Sent(), std::vector<std::string>{"<><z=3>"});
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(ChatPickerTest, WhiteIsSeeThroughAndLargePicturesAreCutToTheCell)
{
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // A single coloured pixel on white shows both rules at once: it must keep its place and
    // colour, which scaling 30 pixels down to 20 would not do, while the white around it becomes
    // transparent.
    picture.setPixel(1, 1, qRgb(10, 20, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString((root / "face" / "1.bmp").string()), "BMP"));
    auto faces = LoadFaceEntries(platform::ProgramDirGbk() + "face\\");
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].image.size(), QSize(20, 20));
    EXPECT_EQ(qAlpha(faces[0].image.pixel(0, 0)), 0);
    EXPECT_EQ(faces[0].image.pixel(1, 1), qRgb(10, 20, 30));
}

TEST_F(ChatPickerTest, MissingFolderOffersNoFaces)
{
    // A folder that does not exist gives an empty list, the same as one without usable pictures.
    EXPECT_TRUE(LoadFaceEntries(platform::ProgramDirGbk() + "nowhere\\").empty());
}

}  // namespace
