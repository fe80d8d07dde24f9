// The skinning service: palettes, frame colours, dialog backgrounds and named pictures from a
// skin's "skin.ini".
#include "shell/SkinLibrary.h"

#include "comm/ZrlLog.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "shell/ClientUtil.h"
#include "shell/GameSkinPaths.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace {

// Applies a skin's colours and pictures to the running Qt application and can take them off again.
// A load goes through Apply, which notes the skin in one shared state, rebuilds the application
// palette from the look saved before the first skin, and then recolours the registered frames and
// dialogs. Widgets may register before or after a load: the list serves later loads, and a skin
// already loaded is applied at once. Each registration keeps the widget's earlier look, which
// unloading puts back. Pictures are read on first request and cached until the skin changes or is
// unloaded.
constexpr uint32_t kNoColor = 0xFF000000;  // outside every 0x00BBGGRR value

// A widget under the skin's care with the look it had when registered. The widget is not owned:
// QPointer turns null when it is destroyed, so entries must be pruned with Forget before a loop
// dereferences them.
struct RegisteredWidget
{
    QPointer<QWidget> widget;
    QPalette original;
    bool originalAutoFill = false;
};

struct SkinState
{
    bool loaded = false;
    std::string skinIni;
    std::string folder;
    std::optional<QPalette> applicationPalette;  // the look before the first skin
    std::vector<RegisteredWidget> frames;
    std::vector<RegisteredWidget> dialogs;
    // Holds null pictures too, for names that are absent, rejected or do not load.
    std::map<std::string, QPixmap> pictures;
};

// The one state is built on first use and lives until the program ends, so references into it stay
// valid while its contents change.
SkinState& State()
{
    static SkinState state;
    return state;
}

// An absent key reads as an empty string, and kNoColor goes along as the fallback, so callers can
// tell no colour from black, which is 0.
uint32_t ReadColor(const char* section, const char* key)
{
    return ParseColor(platform::GetProfileString(section, key, "", 260, State().skinIni), kNoColor);
}

// Red sits in the lowest byte: 0x429473 gives red 0x73 (115), green 0x94 (148) and blue 0x42 (66).
QColor ToQColor(uint32_t color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

// A key without a colour leaves the role as the palette already has it, so a skin may set just
// some of the roles.
void SetRole(QPalette& palette, QPalette::ColorRole role, const char* key)
{
    uint32_t color = ReadColor("Colors", key);
    if (color != kNoColor)
        palette.setColor(role, ToQColor(color));
}

QPixmap LoadPicture(const std::string& key)
{
    SkinState& state = State();
    auto cached = state.pictures.find(key);
    if (cached != state.pictures.end())
        return cached->second;
    std::string file = platform::GetProfileString("BitmapResource", key, "", 258, state.skinIni);
    TrimSpacesInPlace(file);
    QPixmap picture;
    if (!file.empty() && !IsSkinFileInside(state.folder, file)) {
        // A name from skin.ini may not reach outside the skin's own folder.
        ZrlLogPrintf("skin picture %s (%s) lies outside the skin folder", key.c_str(), file.c_str());
    } else if (!file.empty()) {
        picture = QPixmap(QString::fromStdString(platform::NativePath(state.folder + file)));
        if (picture.isNull())
            ZrlLogPrintf("skin picture %s (%s) does not load", key.c_str(), file.c_str());
    }
    // Failures are cached as well: a missing or bad picture is looked up and logged once for a
    // loaded skin, not at every request.
    state.pictures.emplace(key, picture);
    return picture;
}

void Forget(std::vector<RegisteredWidget>& list)
{
    std::erase_if(list, [](const RegisteredWidget& entry) { return entry.widget.isNull(); });
}

// Changes just the colours the skin names, on a copy of the widget's present palette; the entry's
// widget must still exist.
void SkinFrame(RegisteredWidget& entry)
{
    QPalette palette = entry.widget->palette();
    uint32_t background = ReadColor("Frame", "Background");
    uint32_t text = ReadColor("Frame", "Text");
    if (background != kNoColor)
        palette.setColor(QPalette::Window, ToQColor(background));
    if (text != kNoColor)
        palette.setColor(QPalette::WindowText, ToQColor(text));
    entry.widget->setPalette(palette);
    entry.widget->update();
}

void SkinDialog(RegisteredWidget& entry)
{
    QPalette palette = entry.widget->palette();
    QPixmap picture = LoadPicture("DialogBK");
    if (!picture.isNull())
        palette.setBrush(QPalette::Window, QBrush(picture));
    entry.widget->setPalette(palette);
    // With auto-fill on, Qt paints the palette's Window brush before the dialog's own painting;
    // without it the picture might not appear.
    entry.widget->setAutoFillBackground(true);
    entry.widget->update();
}

void Restore(RegisteredWidget& entry)
{
    entry.widget->setPalette(entry.original);
    entry.widget->setAutoFillBackground(entry.originalAutoFill);
    entry.widget->update();
}

// Reads the file and applies it to the application and to every registered window.
int Apply(const std::string& gbkSkinIni)
{
    if (!platform::FileExists(gbkSkinIni)) {
        ZrlLogPrintf("skin file %s is missing", gbkSkinIni.c_str());
        return 0;
    }
    SkinState& state = State();
    // Saved once, before the first setPalette below. Later skins start from this copy, so a role
    // the new skin leaves out does not keep the previous skin's colour.
    if (!state.applicationPalette)
        state.applicationPalette = QApplication::palette();
    state.loaded = true;
    state.skinIni = gbkSkinIni;
    state.folder = SkinFolderOf(gbkSkinIni);
    // The cache is keyed by name alone, so the old skin's DialogBK would otherwise be handed out
    // for the new one.
    state.pictures.clear();
    QPalette palette = *state.applicationPalette;
    SetRole(palette, QPalette::Window, "Window");
    SetRole(palette, QPalette::WindowText, "WindowText");
    SetRole(palette, QPalette::Base, "Base");
    SetRole(palette, QPalette::Text, "Text");
    SetRole(palette, QPalette::Button, "Button");
    SetRole(palette, QPalette::ButtonText, "ButtonText");
    SetRole(palette, QPalette::Highlight, "Highlight");
    SetRole(palette, QPalette::HighlightedText, "HighlightText");
    // Set before the loops below, since SkinFrame and SkinDialog build on the palette each widget
    // has at that moment.
    QApplication::setPalette(palette);
    Forget(state.frames);
    Forget(state.dialogs);
    for (RegisteredWidget& entry : state.frames)
        SkinFrame(entry);
    for (RegisteredWidget& entry : state.dialogs)
        SkinDialog(entry);
    return 1;
}

// Takes the snapshot that Restore puts back, so it must run before SkinFrame or SkinDialog touches
// the widget.
RegisteredWidget Register(QWidget* widget)
{
    return RegisteredWidget{widget, widget->palette(), widget->autoFillBackground()};
}

// Entries of destroyed widgets compare as null, so a new widget that happens to get an old address
// is not mistaken for a registered one.
bool Contains(const std::vector<RegisteredWidget>& list, QWidget* widget)
{
    for (const RegisteredWidget& entry : list)
        if (entry.widget == widget)
            return true;
    return false;
}

}  // namespace

int SkinLoadFile(const std::string& gbkSkinIni, int) { return Apply(gbkSkinIni); }

int SkinChangeFile(const std::string& gbkSkinIni, int)
{
    int result = Apply(gbkSkinIni);
    // After a failed load nothing has changed, so no window is redrawn.
    if (result)
        for (QWidget* window : QApplication::topLevelWidgets())
            window->update();
    return result;
}

void SkinUnload()
{
    SkinState& state = State();
    if (!state.loaded)
        return;
    // The saved palette itself is kept, so a skin loaded later starts from the same unskinned
    // look.
    if (state.applicationPalette)
        QApplication::setPalette(*state.applicationPalette);
    Forget(state.frames);
    Forget(state.dialogs);
    for (RegisteredWidget& entry : state.frames)
        Restore(entry);
    for (RegisteredWidget& entry : state.dialogs)
        Restore(entry);
    state.frames.clear();
    state.dialogs.clear();
    state.pictures.clear();
    state.loaded = false;
    state.skinIni.clear();
    state.folder.clear();
}

void SkinRegisterFrame(QWidget* frame, int)
{
    SkinState& state = State();
    // A second registration would save the already skinned look as the original, so a known frame
    // is left alone.
    if (!frame || Contains(state.frames, frame))
        return;
    state.frames.push_back(Register(frame));
    if (state.loaded)
        SkinFrame(state.frames.back());
}

void SkinWindowHiding(QWidget*)
{
    // Nothing is drawn for a window that is about to go out of sight; what was registered stays
    // registered for when it is shown again.
    Forget(State().frames);
    Forget(State().dialogs);
}

QPixmap skinppGetBitmapRes(const char* name)
{
    if (!State().loaded || !name || !*name)
        return QPixmap();
    return LoadPicture(name);
}

void skinppSetDialogEraseBkgnd(QWidget* dialog, int erase)
{
    SkinState& state = State();
    // With erase 0 nothing is registered or changed.
    if (!dialog || !erase || Contains(state.dialogs, dialog))
        return;
    state.dialogs.push_back(Register(dialog));
    if (state.loaded)
        SkinDialog(state.dialogs.back());
}

bool SkinIsLoaded() { return State().loaded; }
// Refers to the live string: it follows the next load and is empty after an unload.
const std::string& SkinCurrentFile() { return State().skinIni; }
