// The number and clock widget: digit places, styles by threshold, glyphs, unit and sign, and the
// layout of the row about the anchor.
#include "engine/controls/NumberWidget.h"

#include "engine/core/EngineLog.h"
#include "engine/scene/ControlRecord.h"
#include "engine/scene/Scene.h"
#include "engine/screen/Entity.h"
#include "engine/screen/ImageEntity.h"
#include "platform/Gbk.h"

#include <algorithm>

namespace {

constexpr int32_t kWidgetLayer = 4;
constexpr uint32_t kPartColourKey = 0xFF00FF;
// Where a unit or sign waits until the first layout places it.
constexpr int32_t kPartParking = -1000;

}  // namespace

// Place 0 holds the lowest digit: 305 gives 5, 0, 3 and zeros above. Digits that do not fit the
// span are dropped.
void SplitDecimalDigits(uint32_t value, std::span<int32_t, kNumberMaxDigits> digits, uint32_t /*flags*/)
{
    std::fill(digits.begin(), digits.end(), 0);
    size_t place = 0;
    do {
        digits[place++] = int32_t(value % 10);
        value /= 10;
    } while (value != 0 && place < digits.size());
}

// Parts are kept by id and looked up at each use, so one that has gone gives null; id 0 stands for
// a part not made.
CEntity* CNumberWidget::Lookup(int32_t id) const
{
    return m_Scene && id != 0 ? m_Scene->GetEntity(id) : nullptr;
}

void CNumberWidget::Create()
{
    if (!m_Scene)
        return;
    // The anchor carries the position, angle and visibility that the whole row follows. Once bound
    // it is what GetEntity returns; without it Build refuses and Layout does nothing.
    CEntity* anchor = m_Scene->CreateEntity(kDrawableNone, GBK_TEXT("时钟"), -100, -100, 0, 0, 0.0, 1, false, 1.0);
    if (!anchor)
        return;
    anchor->AttachToScreen(m_Scene->GetScreen(), kWidgetLayer);
    BindEntity(anchor);
    m_EventId = NextEventId();
}

void CNumberWidget::Destroy()
{
    m_Styles.clear();
    m_Glyphs.clear();
}

int32_t CNumberWidget::MakePart(std::string_view name, int32_t x, int32_t y, int32_t zOrder,
                                const PictureFrame* picture)
{
    CEntity* part = m_Scene->CreateEntity(CImageEntity::kTypeCode, name, x, y, m_DigitWidth, m_DigitHeight, 0.0,
                                          zOrder, false, 1.0);
    if (!part)
        return 0;
    const PictureFrame none;
    const PictureFrame& shown = picture ? *picture : none;
    CImageEntity::SetImage(*part, shown.pictureId, shown.sourceLeft, shown.sourceTop, m_DigitWidth, m_DigitHeight,
                           kPartColourKey);
    part->AttachToScreen(m_Scene->GetScreen(), kWidgetLayer);
    const int32_t id = part->GetId();
    if (CEntity* anchor = GetEntity())
        m_Scene->AttachChildEntity(anchor, part, kPartFollowFlags);
    return id;
}

bool CNumberWidget::Build(const NumberWidgetParams& params)
{
    CEntity* anchor = GetEntity();
    if (!m_Scene || !anchor || !params.strip) {
        WriteLog("number widget %d: built without anchor or digit strip", GetControlId());
        return false;
    }
    m_Styles.clear();
    // Earlier styles are dropped, and the digit strip becomes the one with threshold 0, so
    // PickStyle has a style to choose before any AddStyle.
    m_Styles.push_back(Style{0, *params.strip});
    m_Strip = *params.strip;
    m_DigitCount = std::min<uint32_t>(params.count, kNumberMaxDigits);
    m_Flags = params.flags;
    m_Splitter = params.splitter ? params.splitter : SplitDecimalDigits;
    if (m_EventId == 0)
        m_EventId = NextEventId();
    if (params.width == 0) {
        // The strip holds ten digits of equal width, so one 200 wide gives digits 20 wide. A width
        // of 0 takes the height from the strip as well and ignores params.height.
        m_DigitWidth = params.strip->width / 10;
        m_DigitHeight = params.strip->height;
    } else {
        m_DigitWidth = params.width;
        m_DigitHeight = params.height;
    }
    m_Spacing = params.spacing;

    const int32_t anchorX = anchor->GetX();
    const int32_t anchorY = anchor->GetY();
    for (uint32_t place = 0; place < m_DigitCount; ++place)
        if (!Lookup(m_DigitIds[place]))
            m_DigitIds[place] = MakePart(GBK_TEXT("数字位"), anchorX, anchorY, 1, &m_Strip);
    if ((m_Flags & kNumberUnit) && !Lookup(m_UnitId))
        m_UnitId = MakePart(GBK_TEXT("数字单位"), kPartParking, kPartParking, 1, nullptr);
    if ((m_Flags & kNumberSign) && !Lookup(m_SignId))
        m_SignId = MakePart(GBK_TEXT("数字符号"), kPartParking, kPartParking, 1, nullptr);

    // Split fills m_Digits, which Layout reads when PickStyle runs it, so it has to come first,
    // here as in SetValue and Step.
    Split();
    PickStyle();
    m_Built = true;
    return true;
}

void CNumberWidget::Split()
{
    m_Splitter(uint32_t(m_Value), std::span<int32_t, kNumberMaxDigits>(m_Digits), m_Flags);
}

void CNumberWidget::SetValue(int32_t value)
{
    m_Value = value;
    Split();
    PickStyle();
}

void CNumberWidget::Step()
{
    if (m_Value == 0 && m_Step < 0)
        return;
    // Wraps as the 32-bit counter it is, never as undefined arithmetic.
    m_Value = int32_t(uint32_t(m_Value) + uint32_t(m_Step));
    Split();
    PickStyle();
}

int CNumberWidget::AddStyle(int32_t threshold, const PictureFrame& frame)
{
    if (!m_Built)
        return 0;
    // Keeps the list ascending by threshold, as PickStyle needs: 30 added to 0, 10 and 60 goes in
    // before 60. The result is the threshold after a replacement, the style count after an
    // insertion and PickStyle's 1 after an append.
    for (auto it = m_Styles.begin(); it != m_Styles.end(); ++it) {
        if (it->threshold == threshold) {
            it->frame = frame;
            return threshold;
        }
        if (it->threshold > threshold) {
            m_Styles.insert(it, Style{threshold, frame});
            return int(m_Styles.size());
        }
    }
    m_Styles.push_back(Style{threshold, frame});
    return PickStyle();
}

int CNumberWidget::PickStyle()
{
    if (!m_Styles.empty()) {
        const Style* chosen = &m_Styles.front();
        // The last style whose threshold is not above the value wins: with 0, 10 and 60, a value
        // of 45 takes 10. A value below them all keeps the first.
        for (const Style& style : m_Styles)
            if (style.threshold <= m_Value)
                chosen = &style;
        m_Strip = chosen->frame;
    }
    Layout();
    return 1;
}

void CNumberWidget::AddGlyph(uint32_t code, const PictureFrame& frame)
{
    m_Glyphs[code] = frame;
}

// Codes 0 to 9 are cut from the current strip, so a style change reaches every digit; other codes
// come from AddGlyph. An unknown code gives a default frame, and callers change no picture when
// pictureId is 0.
PictureFrame CNumberWidget::GetGlyph(int32_t code) const
{
    if (code >= 0 && code <= 9) {
        const int32_t cellWidth = m_Strip.width / 10;
        PictureFrame cell;
        cell.pictureId = m_Strip.pictureId;
        cell.sourceLeft = code * cellWidth;
        cell.sourceTop = m_Strip.sourceTop;
        cell.width = cellWidth;
        cell.height = m_Strip.height;
        cell.pixels = m_Strip.pixels;
        return cell;
    }
    auto found = m_Glyphs.find(uint32_t(code));
    return found == m_Glyphs.end() ? PictureFrame{} : found->second;
}

void CNumberWidget::ShowPicture(CEntity& part, const PictureFrame& glyph)
{
    CImageEntity::SetImage(part, glyph.pictureId, glyph.sourceLeft, glyph.sourceTop, glyph.width, glyph.height,
                           kPartColourKey);
}

void CNumberWidget::ShowWithAnchor(CEntity& anchor, CEntity& part)
{
    if (anchor.IsVisible())
        part.Show();
    else
        anchor.SetChildFlags(part.GetId(), kFollowHiddenMark);
}

void CNumberWidget::SetUnitGlyph(uint32_t code)
{
    const PictureFrame glyph = GetGlyph(int32_t(code));
    CEntity* anchor = GetEntity();
    if (glyph.pictureId == 0 || !anchor || !m_Scene)
        return;
    if (!Lookup(m_UnitId)) {
        // Layout places the unit only while this flag is set, so a unit made after Build has to
        // set it.
        m_Flags |= kNumberUnit;
        m_UnitId = MakePart(GBK_TEXT("数字单位"), kPartParking, kPartParking, anchor->GetZOrder(), nullptr);
        if (CEntity* unit = Lookup(m_UnitId))
            unit->Refresh();
    }
    CEntity* unit = Lookup(m_UnitId);
    anchor = GetEntity();
    if (!unit || !anchor)
        return;
    ShowPicture(*unit, glyph);
    unit->SetSize(glyph.width, glyph.height);
    ShowWithAnchor(*anchor, *unit);
    Layout();
}

void CNumberWidget::SetAffixGaps(int32_t signGap, int32_t unitGap)
{
    // A negative gap makes Layout use m_Spacing instead.
    m_SignGap = signGap;
    m_UnitGap = unitGap;
    Layout();
}

void CNumberWidget::SetAffixSizes(int32_t signWidth, int32_t signHeight, int32_t unitWidth, int32_t unitHeight)
{
    if (CEntity* sign = Lookup(m_SignId); sign && signWidth >= 1) {
        sign->SetSize(signWidth, signHeight);
        sign->Refresh();
    }
    if (CEntity* unit = Lookup(m_UnitId); unit && unitWidth >= 1) {
        unit->SetSize(unitWidth, unitHeight);
        unit->Refresh();
    }
}

// Sets the digit pictures, hides leading zeros, then places the digits from right to left, with
// the unit and the sign at the ends.
void CNumberWidget::Layout()
{
    CEntity* anchor = GetEntity();
    if (!anchor)
        return;
    const uint32_t count = m_DigitCount;

    for (uint32_t place = 0; place < count; ++place) {
        CEntity* part = Lookup(m_DigitIds[place]);
        if (!part)
            continue;
        const PictureFrame glyph = GetGlyph(m_Digits[place]);
        if (glyph.pictureId != 0)
            ShowPicture(*part, glyph);
        ShowWithAnchor(*anchor, *part);
    }

    if (m_Flags & kNumberHideLeadingZeros) {
        const uint32_t lowest = (m_Flags & kNumberHideZero) ? 0 : 1;
        // Goes from the highest place down to the first non-zero digit: 42 in five places loses
        // places 4, 3 and 2. Value 0 keeps place 0 unless kNumberHideZero is set. Testing before
        // the decrement lets the unsigned index stop at 0.
        for (uint32_t place = count; place-- > lowest;) {
            if (m_Digits[place] > 0)
                break;
            m_Digits[place] = -1;
            if (CEntity* part = Lookup(m_DigitIds[place])) {
                part->Hide();
                // ShowWithAnchor may have set this mark in the loop above; a suppressed zero must
                // not keep it.
                anchor->ClearChildFlags(part->GetId(), kFollowHiddenMark);
            }
        }
    }

    // The row is laid out unturned; turning the anchor back then turns every part with it.
    const double angle = anchor->GetAngle();
    anchor->SetAngle(0.0);
    const int32_t cx = anchor->GetX();
    const int32_t cy = anchor->GetY();
    const int32_t pitch = m_Spacing + m_DigitWidth;
    const int32_t n = int32_t(count);
    int32_t first;
    // The lowest digit goes to first and the higher ones follow to its left. With pitch 20 and the
    // anchor at 100, four digits stand at 130, 110, 90 and 70, and three at 120, 100 and 80. Three
    // running right stand at 150, 130 and 110, running left at 100, 80 and 60.
    if (m_Flags & kNumberRunRight)
        first = cx + pitch * (n - 1) + pitch / 2;
    else if ((m_Flags & kNumberRunLeft) || n == 1)
        first = cx;
    else if (n % 2 == 0)
        first = cx + pitch * (n / 2 - 1) + pitch / 2;
    else
        first = cx + (n / 2) * pitch;

    int32_t position = first;
    for (uint32_t place = 0; place < count; ++place) {
        // Hidden places use up no position, but n still counts them, so the shown digits stay put
        // when leading zeros vanish.
        if (m_Digits[place] == -1)
            continue;
        CEntity* part = Lookup(m_DigitIds[place]);
        if (!part)
            continue;
        part->SetAngle(0.0);
        part->MoveTo(position, cy);
        part->Refresh();
        position -= pitch;
    }

    if (CEntity* unit = Lookup(m_UnitId); unit && (m_Flags & kNumberUnit)) {
        const int32_t gap = m_UnitGap < 0 ? m_Spacing : m_UnitGap;
        unit->SetAngle(0.0);
        // With digits 18 wide, a unit 10 wide, a gap of 2 and first at 130, the unit goes to 2 +
        // 14 + 130 = 146.
        unit->MoveTo(gap + (unit->GetWidth() + m_DigitWidth) / 2 + first, cy);
    }
    if (CEntity* sign = Lookup(m_SignId); sign && (m_Flags & kNumberSign)) {
        const int32_t gap = m_SignGap < 0 ? m_Spacing : m_SignGap;
        sign->SetAngle(0.0);
        // After the loop, position lies one pitch left of the highest digit placed, so the sign
        // follows the shown digits rather than the full count.
        sign->MoveTo(m_DigitWidth + position - gap - sign->GetWidth(), cy);
    }

    anchor->SetAngle(angle);
    anchor->Refresh();
}
