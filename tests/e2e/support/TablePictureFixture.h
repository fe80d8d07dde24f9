// The table's picture as the pane presents it (its painted frame), for the tests of what the
// player sees: the programs on an offscreen desktop of a chosen size, the areas entities cover
// on the pane, and comparisons of pictures before and after a step.
#pragma once

#include "support/ScenarioRoundFixture.h"

#include "engine/image/PictureInfo.h"
#include "engine/resource/ResourceManager.h"
#include "engine/screen/ImageEntity.h"
#include "engine/screen/PlaneEntity.h"
#include "game/MainFrame.h"
#include "game/SeatControl.h"
#include "shell/WebEngineQt.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRect>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace card_program_test {


// The programs on a desktop of the given size, as they are played there: on a pane of 960 x 720
// or more the table is drawn at the pane's own size, so that a plane's canvas and the pane's
// picture can be set side by side pixel for pixel (a smaller pane shows a larger table shrunk;
// a screen under 801 pixels wide gets the small table, stretched to the pane). The offscreen platform takes its screen from a file named when
// the application is made; one test program has one screen.
inline void MakeDesktopApplication(int width, int height)
{
    if (QApplication::instance())
        return;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("table_picture_screen_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": )" << width << R"(, "height": )" << height << R"(,)"
                        << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(path.string()));
    PrepareWebEngine();
    static int argc = 1;
    static char name[] = "e2e";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);
    (void)application;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The same colour as the screen blends it: a picture drawn at full strength may come out one
// step darker in a channel.
inline bool SameColour(uint32_t a, uint32_t b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
            return false;
    return true;
}

// Pixels of the area in the colour (as the screen blends it).
inline int64_t CountColour(const QImage& picture, const QRect& area, QRgb colour)
{
    int64_t count = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += SameColour(picture.pixel(x, y), colour) ? 1 : 0;
    return count;
}

// The draw-game picture's letters (a warm yellow) and the tips' numbers (red).
inline bool IsLetterYellow(QRgb pixel) { return qRed(pixel) >= 200 && qGreen(pixel) >= 150 && qBlue(pixel) <= 110; }
inline bool IsNumberRed(QRgb pixel) { return qRed(pixel) >= 200 && qGreen(pixel) < 100 && qBlue(pixel) < 100; }

// The commonest colour of a picture's shown pixels (the outline of a caption's letters); its
// colour key and see-through pixels left out.
inline QRgb CommonestColour(const PictureInfo& picture)
{
    std::map<QRgb, int64_t> colours;
    const int bytes = picture.BytesPerPixel();
    const uint8_t* palette = picture.Palette();
    const size_t count = size_t(picture.width) * picture.height;
    for (size_t at = 0; picture.pixels && (at + 1) * size_t(bytes) <= picture.size && at < count; ++at) {
        const uint8_t* pixel = picture.pixels.get() + at * size_t(bytes);
        if (bytes == 4) {
            if (pixel[3] == 0 || (pixel[2] == 0xFF && pixel[1] == 0 && pixel[0] == 0xFF))
                continue;
            ++colours[qRgb(pixel[2], pixel[1], pixel[0])];
        } else if (palette) {
            if (pixel[0] == picture.key || (bytes == 2 && pixel[1] == 0))
                continue;
            const uint8_t* entry = palette + size_t(pixel[0]) * 3;
            ++colours[qRgb(entry[0], entry[1], entry[2])];
        }
    }
    QRgb commonest = 0;
    int64_t most = 0;
    for (const auto& [colour, n] : colours)
        if (n > most) {
            commonest = colour;
            most = n;
        }
    return commonest;
}

template <class TCardApp, int kScreenWidth = 1600, int kScreenHeight = 1000>
class CTablePictureFixture : public CScenarioRoundFixture<TCardApp>
{
protected:
    using Base = CScenarioRoundFixture<TCardApp>;
    using Base::app;
    using Base::Engine;
    using Base::Pane;

    void SetUp() override
    {
        MakeDesktopApplication(kScreenWidth, kScreenHeight);
        Base::SetUp();
    }

    // Lets the loop run for a moment (animations end, the pane paints), then the pane's picture.
    QImage Picture(int settleMs = 400)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settleMs);
        Base::RunUntil([&] { return std::chrono::steady_clock::now() >= until; });
        QWidget* pane = Pane();
        return pane ? pane->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }

    // The same scene drawn again from nothing: what the screen holds of every entity.
    QImage FullRedrawPicture()
    {
        if (CEngineSystem* engine = Engine())
            engine->Scene().GetScreen().InvalidateAll();
        return Picture();
    }

    // The visible image entities that show the picture (whatever their alpha).
    std::vector<int32_t> ImagesShowing(int32_t pictureId)
    {
        std::vector<int32_t> found;
        CScene& scene = Engine()->Scene();
        for (int32_t id = 1; id < 40000; ++id)
            if (CEntity* entity = scene.GetEntity(id); entity && entity->IsVisible())
                if (const CImageRecord* image = CImageEntity::Record(*entity); image && image->pictureId == pictureId)
                    found.push_back(id);
        return found;
    }

    // The area of the pane an entity covers where the screen shows it (device pixels).
    QRect AreaOf(int32_t entityId)
    {
        CEngineSystem* engine = Engine();
        CEntity* entity = engine && entityId ? engine->Scene().GetEntity(entityId) : nullptr;
        if (!entity)
            return {};
        const EntityTransform& at = entity->Transform();
        const double turned = std::fmod(std::abs(at.angle), 180.0);
        const bool across = turned > 45.0 && turned < 135.0;
        const int32_t width = across ? at.height : at.width;
        const int32_t height = across ? at.width : at.height;
        return LogicalToDevice(QRect(at.screenX - (width + 1) / 2, at.screenY - (height + 1) / 2, width, height));
    }

    QRect LogicalToDevice(const QRect& logical)
    {
        const EngineGameSet& set = Engine()->GameSet();
        if (!set.deviceWidth || !set.logicalWidth || !set.deviceHeight || !set.logicalHeight)
            return logical;
        const auto x = [&](int value) { return int(int64_t(value) * set.deviceWidth / set.logicalWidth); };
        const auto y = [&](int value) { return int(int64_t(value) * set.deviceHeight / set.logicalHeight); };
        return QRect(QPoint(x(logical.left()), y(logical.top())),
                     QPoint(x(logical.right() + 1) - 1, y(logical.bottom() + 1) - 1));
    }

    // The share of the area's pixels in which the two pictures differ.
    static double ChangedShare(const QImage& a, const QImage& b, const QRect& area)
    {
        const QRect inside = area.intersected(a.rect()).intersected(b.rect());
        if (inside.isEmpty())
            return 0.0;
        int64_t changed = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return double(changed) / double(int64_t(inside.width()) * inside.height());
    }

    // Of the pixels in which `with` differs from `without` (what a picture put there), the share
    // that `now` still shows as `with` does.
    static double StillShown(const QImage& without, const QImage& with, const QImage& now, const QRect& area)
    {
        const QRect inside = area.intersected(with.rect()).intersected(now.rect()).intersected(without.rect());
        int64_t drawn = 0;
        int64_t kept = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (with.pixel(x, y) == without.pixel(x, y))
                    continue;
                ++drawn;
                kept += now.pixel(x, y) == with.pixel(x, y) ? 1 : 0;
            }
        return drawn ? double(kept) / double(drawn) : 1.0;
    }

    // Types the line into the chat box and presses Enter, as the player does.
    void TypeChatLine(const QString& text)
    {
        auto* mainFrame = dynamic_cast<CMainFrame*>(Base::frame.get());
        CChatView* chat = mainFrame ? mainFrame->GetCardChatPane() : nullptr;
        QLineEdit* edit = chat ? chat->GetInputBox().lineEdit() : nullptr;
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(edit, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        PumpEvents();
    }

    // The long-card table of the scenario with the round started by the start button, up to the
    // piao question: the pane's picture before the start and once the round stands.
    bool StartLongCardRound(const std::string& scenario, QImage& before, QImage& started)
    {
        CCardTable* table = Base::EnterScenario("yorv", scenario);
        if (!table)
            return false;
        before = Picture();
        if (!Base::PressUntil(table->m_StartButton, "await ready") ||
            !Base::RunUntil([&] { return table->IsShown(table->m_NoPiaoButton); }))
            return false;
        started = Picture(800);
        return true;
    }

    // The planes the scene shows now.
    std::vector<int32_t> VisiblePlanes()
    {
        std::vector<int32_t> planes;
        CScene& scene = Engine()->Scene();
        for (int32_t id = 1; id < 40000; ++id)
            if (CEntity* entity = scene.GetEntity(id);
                entity && entity->GetTypeCode() == CPlaneEntity::kTypeCode && entity->IsVisible())
                planes.push_back(id);
        return planes;
    }

    // The result box once it has faded in to full strength, and the pane's picture then.
    QImage ResultBoxPicture(const std::string& name)
    {
        CCardTable* table = app.GetTableObject();
        EXPECT_TRUE(Base::RunUntil([&] {
            CEntity* box = table->GetEntityOf(table->m_ResultBox);
            return box && box->IsVisible() && box->GetAlpha() >= 1.0;
        })) << Base::Where();
        const QImage shown = Picture(800);
        Save(shown, name + "_result_box");
        return shown;
    }

    // The box's parts where the table puts them over our box picture: whatever the table draws
    // into the box (the winning hand, numbers, flags, texts and marks) lies on the picture's
    // plain ground, never on its border, rule lines or captions; nothing is drawn where the OK
    // button stands.
    void ExpectResultBoxPartsInPlace(const QImage& shown, int boxSlot)
    {
        CCardTable* table = app.GetTableObject();
        const PictureInfo* box = CResourceManager::Instance().GetPicture(table->GetObject(boxSlot));
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->BytesPerPixel(), 4);
        const QRect area = AreaOf(table->m_ResultBox);
        ASSERT_EQ(area.width(), box->width);
        ASSERT_EQ(area.height(), box->height);
        CEntity* okEntity = table->GetControlEntity(table->m_ResultOkButton);
        ASSERT_NE(okEntity, nullptr);
        const QRect ok = AreaOf(okEntity->GetId());
        CEntity* plane = table->GetEntityOf(table->m_ResultBox);
        const CPlaneRecord* canvas = plane ? CPlaneEntity::Record(*plane) : nullptr;
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas->Width(), int32_t(box->width));
        ASSERT_EQ(canvas->Height(), int32_t(box->height));

        // The bare picture's pixel; see-through and part see-through pixels (its rounded
        // corners) count as the colour key, where the scene shows through.
        const QRgb key = qRgb(0xFF, 0x00, 0xFF);
        const auto bare = [box, key](int x, int y) {
            const uint8_t* pixel = box->pixels.get() + (size_t(y) * box->width + size_t(x)) * 4;
            return pixel[3] < 255 ? key : qRgb(pixel[2], pixel[1], pixel[0]);
        };
        // The ground: the picture's commonest colour.
        std::map<QRgb, int64_t> colours;
        for (int y = 0; y < box->height; ++y)
            for (int x = 0; x < box->width; ++x)
                ++colours[bare(x, y)];
        const QRgb ground = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
        int64_t drawn = 0;
        int64_t misplaced = 0;
        int64_t underButton = 0;
        QRect firstMisplaced;
        for (int y = 0; y < box->height; ++y)
            for (int x = 0; x < box->width; ++x) {
                const QRgb picture = bare(x, y);
                if (picture == key)
                    continue;
                const QPoint at = area.topLeft() + QPoint(x, y);
                const uint32_t inCanvas = std::as_const(*canvas).Pixels()[size_t(y) * size_t(canvas->Width()) + size_t(x)];
                const uint32_t pictureInCanvas =
                    canvas->PixelOf(uint32_t(qRed(picture)) | uint32_t(qGreen(picture)) << 8 | uint32_t(qBlue(picture)) << 16);
                if (ok.contains(at)) {
                    underButton += SameColour(inCanvas, pictureInCanvas) ? 0 : 1;
                    continue;
                }
                if (SameColour(shown.pixel(at), picture))
                    continue;
                ++drawn;
                if (picture != ground) {
                    ++misplaced;
                    firstMisplaced = firstMisplaced.united(QRect(x, y, 1, 1));
                }
            }
        EXPECT_GT(drawn, 1000) << "the table drew nothing into the box";
        EXPECT_EQ(misplaced, 0) << "drawn over the box picture's lines or captions within (" << firstMisplaced.left()
                                << ", " << firstMisplaced.top() << ") - (" << firstMisplaced.right() << ", "
                                << firstMisplaced.bottom() << ") of the box";
        EXPECT_EQ(underButton, 0) << "the OK button stands over what the table drew";
    }

    CSeatControl* Seat(int seat) { return app.GetTableObject()->GetSeat(seat); }
    bool Visible(int32_t entityId)
    {
        CEntity* entity = entityId ? Engine()->Scene().GetEntity(entityId) : nullptr;
        return entity && entity->IsVisible();
    }
    void Save(const QImage& picture, const std::string& name)
    {
        const QString folder = QString(PROJECT_BINARY_DIR) + "/screenshots";
        if (QDir().mkpath(folder))
            picture.save(folder + "/table_picture_" + QString::fromStdString(name) + ".png");
    }

    // The ready signs of all four seats, shown in the picture once every seat is ready, leave
    // it at the round start (the round's first steps given by the caller), also after a full
    // redraw of the table.
    void ExpectReadySignsLeave(const std::function<bool()>& roundStarted, const std::string& name)
    {
        CCardTable* table = app.GetTableObject();
        const QImage before = Picture();
        ASSERT_TRUE(Base::PressUntil(table->m_StartButton, "await ready")) << Base::Where();
        ASSERT_TRUE(Base::RunUntil([&] {
            for (int seat = 0; seat < 4; ++seat)
                if (!Visible(Seat(seat)->m_ReadySignId))
                    return false;
            return true;
        })) << Base::Where();
        const QImage ready = Picture();
        std::vector<QRect> signs;
        for (int seat = 0; seat < 4; ++seat) {
            signs.push_back(AreaOf(Seat(seat)->m_ReadySignId));
            EXPECT_GT(ChangedShare(before, ready, signs.back()), 0.2) << "seat " << seat << " shows no ready sign";
        }
        ASSERT_TRUE(Base::RunUntil(roundStarted)) << Base::Where();
        const QImage started = Picture(800);
        const QImage redrawn = FullRedrawPicture();
        Save(ready, name + "_ready");
        Save(started, name + "_started");
        for (int seat = 0; seat < 4; ++seat) {
            EXPECT_LT(StillShown(before, ready, started, signs[size_t(seat)]), 0.2) << "seat " << seat;
            EXPECT_LT(StillShown(before, ready, redrawn, signs[size_t(seat)]), 0.2) << "seat " << seat;
        }
    }

    // The base score and silver stand in the top-left corner from the round start on, with the
    // pictures' captions and their numbers, as a full redraw shows them too.
    void ExpectBaseValuesShown(const QImage& before, const QImage& started)
    {
        CCardTable* table = app.GetTableObject();
        for (int32_t plane : {table->m_BaseScorePlane, table->m_BaseSilverPlane}) {
            EXPECT_TRUE(Visible(plane));
            const QRect caption = AreaOf(plane);
            ASSERT_FALSE(caption.isEmpty());
            EXPECT_GT(ChangedShare(before, started, caption), 0.2);
            // The number runs right from the plane's middle: its digits and unit.
            const QRect number(caption.center().x(), caption.top(), caption.width(), caption.height());
            EXPECT_GT(ChangedShare(before, started, number), 0.1);
        }
        const QImage redrawn = FullRedrawPicture();
        const QRect corner = AreaOf(table->m_BaseScorePlane).united(AreaOf(table->m_BaseSilverPlane)).adjusted(0, 0, 80, 0);
        EXPECT_LT(ChangedShare(started, redrawn, corner), 0.01);
    }
};

}  // namespace card_program_test
