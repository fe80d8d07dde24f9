// The emoticon picker: a popup of up to 256 face buttons, ten to a row, made from the bitmaps
// of the emoticon folder, with their tooltips from the folder's face.ini. Choosing a face
// hides the picker and tells the owner pane.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CImageButton;
class CFaceWndRim;

constexpr int kFaceImageSize = 20;
constexpr int kFaceCellSize = 24;
constexpr int kFacesPerRow = 10;
constexpr int kMaxFaces = 256;
// face.ini tooltips are read into a buffer of this many bytes.
constexpr size_t kFaceRemarkBufferSize = 254;

// One face found in the emoticon folder.
struct FaceEntry
{
    int32_t number = 0;
    std::string fileName;  // GBK, without the folder
    std::string tip;       // GBK, from face.ini
    QImage image;          // 20 x 20, white made transparent
};

// A face file (native path) read as a bitmap, its size checked before it is decoded; null when
// it is missing, not a bitmap, or larger than the controls take on either side.
QImage LoadFaceBitmap(const std::string& nativePath);

// The faces of a folder (GBK, trailing backslash) in the order they are offered: every "*.bmp"
// file that is not read-only, whose name begins with a number above 0 and that loads as a
// bitmap, at most 256. Files are taken in name order, letter case ignored.
std::vector<FaceEntry> LoadFaceEntries(const std::string& faceDir);

class CFaceWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CFaceWnd(QWidget* ownerPane = nullptr);
    ~CFaceWnd() override;

    // Who hears the chosen face number (1 to 256).
    void SetFaceChosenHandler(std::function<void(int32_t)> handler) { m_onChosen = std::move(handler); }
    void SetFaceDir(const std::string& folder) { m_faceDir = folder; }
    const std::string& GetFaceDir() const { return m_faceDir; }

    // Loads the faces once and makes their buttons; later calls do nothing.
    void LoadFaces();
    bool AreFacesLoaded() const { return m_loaded; }
    int32_t GetFaceCount() const { return int32_t(m_entries.size()); }
    const std::vector<FaceEntry>& Faces() const { return m_entries; }
    CImageButton* FaceButton(int index) const;
    // 240 wide, 24 per row of ten.
    QSize PickerSize() const;

    // Places the picker with its right edge on the anchor's right edge and its bottom on the
    // anchor's top (global coordinates), loading the faces first, and shows it; false (nothing
    // shown, no input taken) when the folder offers no face.
    bool OpenAbove(const QRect& anchorGlobal);
    // A face's command: ids 1 to 256 hide the picker and reach the owner; others do nothing.
    void OnFaceCommand(int32_t id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_faceDir;
    std::vector<FaceEntry> m_entries;
    std::vector<std::unique_ptr<CImageButton>> m_buttons;
    std::unique_ptr<CFaceWndRim> m_rim;
    std::function<void(int32_t)> m_onChosen;
    bool m_loaded = false;
};
