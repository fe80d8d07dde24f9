// Our own skinning service over Qt, in place of the skinning library the program links: the
// seven calls the program makes. A skin is a "skin.ini" with its pictures; besides the keys
// the program reads itself, this service reads:
//   [Colors]  Window, WindowText, Base, Text, Button, ButtonText, Highlight, HighlightText
//             ("R G B"): the palette every window is drawn with
//   [Frame]   Background, Text ("R G B"): the registered main frame's colours
//   [BitmapResource] any name: the pictures handed out by skinppGetBitmapRes, and DialogBK,
//             the background of dialogs whose erasing the service takes over
// UI thread only.
#pragma once

#include <QPixmap>

#include <string>

class QWidget;

// Loads a skin file: windows created afterwards are drawn in it. 1 when it was loaded, else 0.
int SkinLoadFile(const std::string& gbkSkinIni, int flags);
// Changes to another skin file: the existing windows are redrawn in it. 1 or 0 as above.
int SkinChangeFile(const std::string& gbkSkinIni, int flags);
// Ends skinning: the windows go back to the look they had before; nothing without a skin.
void SkinUnload();
// The main frame is drawn with the skin's frame colours (now and after a change of skin).
void SkinRegisterFrame(QWidget* frame, int flags);
// Told before a window is hidden.
void SkinWindowHiding(QWidget* window);
// The current skin's picture of that [BitmapResource] name; null when absent or unloadable.
QPixmap skinppGetBitmapRes(const char* name);
// The service paints the dialog's background (erase 1) from now on, in every later skin too.
void skinppSetDialogEraseBkgnd(QWidget* dialog, int erase);

// State, for the program and tests.
bool SkinIsLoaded();
const std::string& SkinCurrentFile();
