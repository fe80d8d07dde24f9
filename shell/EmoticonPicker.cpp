// The emoticon picker and the reading of the emoticon folder.
#include "shell/EmoticonPicker.h"

#include "comm/ZrlLog.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "shell/ChatMarkup.h"
#include "shell/IconMenu.h"
#include "shell/controls/ControlSupport.h"
#include "shell/controls/ImageButton.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Reads the numbered bitmaps of the emoticon folder into face entries and shows them as a popup
// grid of buttons. The listing is filtered, sorted and decoded in LoadFaceEntries, and
// CFaceWnd::LoadFaces turns each entry into a button at the same index. A click passes the face's
// number, not its index, to OnFaceCommand, which hides the picker and calls the chosen-face
// handler. The folder has to be set before the first LoadFaces or OpenAbove, because the faces are
// read once and then kept.
constexpr uint32_t kWhite = 0xFFFFFF;
// A folder listing is not read past this many entries, so that a huge folder cannot hold the
// UI thread.
constexpr size_t kMaxListedFiles = 4096;

bool HasBmpExtension(const std::string& name)
{
    // Without this check size() - 4 would wrap around for a shorter name and substr would throw.
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".bmp";
}

// Byte order, not numeric order: "10.bmp" comes before "2.bmp" because '1' is less than '2'. The
// lambda takes unsigned char since std::tolower is undefined for negative values, which GBK bytes
// can be in a plain char.
bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

// The picture as the 20 x 20 image list keeps it: the top-left cell, white see-through.
QImage ToFaceImage(const QImage& loaded)
{
    QImage cell(kFaceImageSize, kFaceImageSize, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    QImage source = loaded.convertToFormat(QImage::Format_ARGB32);
    // Larger pictures are cropped and smaller ones are not stretched: a 30 x 16 bitmap gives its
    // left 20 columns, and rows 16 to 19 of the cell stay transparent.
    const int width = std::min(source.width(), kFaceImageSize);
    const int height = std::min(source.height(), kFaceImageSize);
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(cell.scanLine(y));
        // The colour test leaves alpha out, and a pixel that is kept becomes fully opaque whatever
        // alpha the source carried. Only exact white turns transparent; 0xFEFEFE stays.
        for (int x = 0; x < width; ++x)
            to[x] = (from[x] & 0x00FFFFFFu) == kWhite ? 0u : (from[x] | 0xFF000000u);
    }
    return cell;
}

}  // namespace

QImage LoadFaceBitmap(const std::string& nativePath)
{
    QImageReader reader(QString::fromStdString(nativePath), "BMP");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > controls::kMaxPictureSide || size.height() > controls::kMaxPictureSide) {
        ZrlLogPrintf("face picture refused: not a bitmap or %dx%d", size.width(), size.height());
        return QImage();
    }
    QImage picture = reader.read();
    if (picture.isNull())
        ZrlLogPrintf("face picture does not load: %s", reader.errorString().toStdString().c_str());
    return picture;
}

std::vector<FaceEntry> LoadFaceEntries(const std::string& faceDir)
{
    std::vector<FaceEntry> faces;
    std::error_code error;
    std::filesystem::directory_iterator it(platform::NativePath(faceDir), error);
    if (error) {
        ZrlLogPrintf("emoticon folder cannot be read: %s", error.message().c_str());
        return faces;
    }
    struct Candidate
    {
        std::string gbkName;
        std::filesystem::path path;
    };
    std::vector<Candidate> candidates;
    size_t listed = 0;
    // Entries skipped below count towards the limit too, since listed grows in the loop header,
    // which continue also reaches.
    for (; it != std::filesystem::directory_iterator() && listed < kMaxListedFiles; it.increment(error), ++listed) {
        if (error)
            break;
        const std::filesystem::directory_entry& entry = *it;
        std::error_code statError;
        // A failed query returns false here, so an entry that cannot be examined is skipped and
        // the listing goes on.
        if (!entry.is_regular_file(statError))
            continue;
        std::string gbkName = platform::Utf8ToGbk(entry.path().filename().string());
        if (!HasBmpExtension(gbkName))
            continue;
        auto permissions = entry.status(statError).permissions();
        if (statError || (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
            continue;  // read-only
        candidates.push_back({std::move(gbkName), entry.path()});
    }
    // Directory iteration has no defined order; sorting makes the grid positions follow the names,
    // and it also settles which files win when there are more than kMaxFaces.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return LessIgnoringCase(a.gbkName, b.gbkName); });

    const std::string iniPath = faceDir + "face.ini";
    for (const Candidate& candidate : candidates) {
        // Counts the faces that were accepted, not the candidates, so a file without a number or
        // one that does not decode uses up no place.
        if (faces.size() >= size_t(kMaxFaces))
            break;
        int64_t number = ReadChatNumber(candidate.gbkName);
        if (number <= 0)
            continue;
        QImage loaded = LoadFaceBitmap(candidate.path.string());
        if (loaded.isNull())
            continue;
        FaceEntry face;
        face.number = int32_t(number);
        face.fileName = candidate.gbkName;
        // The key is the number in plain decimal, not the file name. Two files that read as the
        // same number both stay in the list and share one remark.
        face.tip = platform::GetProfileString("Remark", std::to_string(number), "", kFaceRemarkBufferSize, iniPath);
        face.image = ToFaceImage(loaded);
        faces.push_back(std::move(face));
    }
    return faces;
}

// The picker's border, as the program's menus draw theirs (the shadow colour outside, the button
// face inside), lying over the two-pixel margins of the edge cells: the face buttons fill the
// whole window, so a border painted by the window itself would lie under them and the faces
// would float on the chat's white.
class CFaceWndRim : public QWidget
{
public:
    explicit CFaceWndRim(QWidget* picker) : QWidget(picker)
    {
        // The rim is stacked above the buttons, so without this it would swallow the clicks meant
        // for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const IconMenuSystemColors& colors = GetIconMenuSystemColors();
        QPainter painter(this);
        painter.setPen(controls::ToQColor(colors.buttonShadow));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // -1; the second rectangle lies one pixel further in on every side.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(controls::ToQColor(colors.face));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
};

CFaceWnd::CFaceWnd(QWidget* ownerPane) : QWidget(ownerPane, Qt::Popup), m_rim(std::make_unique<CFaceWndRim>(this))
{
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(PickerSize());
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares. The members go before the QWidget base, so the buttons and the rim have left the child
// list by the time Qt deletes remaining children.
CFaceWnd::~CFaceWnd() = default;

QSize CFaceWnd::PickerSize() const
{
    // Rounds up to full rows: 23 faces give (23 + 9) / 10 = 3 rows, a picker of 240 x 72. With no
    // faces the height is 0, as it is in the constructor.
    const int rows = (GetFaceCount() + kFacesPerRow - 1) / kFacesPerRow;
    return QSize(kFaceCellSize * kFacesPerRow, kFaceCellSize * rows);
}

CImageButton* CFaceWnd::FaceButton(int index) const
{
    if (index < 0 || size_t(index) >= m_buttons.size())
        return nullptr;
    return m_buttons[size_t(index)].get();
}

void CFaceWnd::LoadFaces()
{
    if (m_loaded)
        return;
    // Set before reading, so an empty or unreadable folder is not tried again at the next opening.
    m_loaded = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_entries = LoadFaceEntries(m_faceDir);
    for (size_t index = 0; index < m_entries.size(); ++index) {
        const FaceEntry& face = m_entries[index];
        auto button = std::make_unique<CImageButton>(this);
        // Index 23 lands in column 3 of row 2, at x 72 and y 48.
        button->setGeometry(kFaceCellSize * int(index % kFacesPerRow), kFaceCellSize * int(index / kFacesPerRow),
                            kFaceCellSize, kFaceCellSize);
        button->SetIcons(QPixmap::fromImage(face.image));
        button->SetTip(face.tip, true);
        button->SetStateColor(CImageButton::BTNST_COLOR_BK_IN, kWhite, false);
        button->SetStateColor(CImageButton::BTNST_COLOR_BK_OUT, kWhite, false);
        button->ShadeStateColor(CImageButton::BTNST_COLOR_BK_IN, -255, false);
        // Copied so that the lambda holds the value and not a reference into m_entries.
        const int32_t number = face.number;
        connect(button.get(), &QPushButton::clicked, this, [this, number] { OnFaceCommand(number); });
        button->show();
        m_buttons.push_back(std::move(button));
    }
    setFixedSize(PickerSize());
    m_rim->setGeometry(rect());
    // Buttons created after the rim are stacked above it; raising it puts the border back on top.
    m_rim->raise();
    m_rim->show();
    QApplication::restoreOverrideCursor();
}

bool CFaceWnd::OpenAbove(const QRect& anchorGlobal)
{
    LoadFaces();
    if (m_entries.empty()) {
        // A popup without a face would be an empty strip that still takes the next click.
        ZrlLogPrintf("no emoticon in %s; the picker stays closed", m_faceDir.c_str());
        return false;
    }
    const QSize size = PickerSize();
    // The client rectangle is placed, so that a frame the window system adds cannot shift it.
    setGeometry(QRect(QPoint(anchorGlobal.x() + anchorGlobal.width() - size.width(), anchorGlobal.y() - size.height()),
                      size));
    show();
    raise();
    return true;
}

void CFaceWnd::OnFaceCommand(int32_t id)
{
    if (id < 1 || id > kMaxFaces)
        return;
    // Hidden first, so the handler runs with the popup already closed. The picker closes even when
    // no handler is set.
    hide();
    if (m_onChosen)
        m_onChosen(id);
}

void CFaceWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Shows in the cells the last row leaves empty: with 23 faces, seven of them.
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
