// The number and clock widget: an integer shown as a row of digit pictures cut from a strip of
// ten cells, with optional unit and sign pictures, and styles that change the strip when the
// value passes thresholds. The bound entity is an invisible anchor; every digit, the unit and
// the sign are image entities attached to it, so moving, showing or turning the anchor carries
// them along.
#pragma once

#include "engine/controls/Control.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <span>

// Widget flags.
enum NumberWidgetFlag : uint32_t
{
    kNumberHideLeadingZeros = 0x1,  // keeps the lowest place
    kNumberHideZero = 0x2,          // with 0x1: a value 0 hides every place
    kNumberRunRight = 0x10,         // the digits start at the anchor's x and run right
    kNumberRunLeft = 0x20,          // the least significant digit stands at the anchor's x
    kNumberUnit = 0x100,
    kNumberSign = 0x200,
};

inline constexpr size_t kNumberMaxDigits = 30;

// Fills the places, least significant first, from the value taken as unsigned.
using DigitSplitter = void (*)(uint32_t value, std::span<int32_t, kNumberMaxDigits> digits, uint32_t flags);

// Every place 0, then the value in base 10 from place 0 upward; at least one place is written.
void SplitDecimalDigits(uint32_t value, std::span<int32_t, kNumberMaxDigits> digits, uint32_t flags);

struct NumberWidgetParams
{
    const PictureFrame* strip = nullptr;  // ten equal cells 0..9 side by side
    uint32_t count = 0;                   // digit places; above 30 taken as 30
    int32_t width = 0;                    // 0: strip width / 10, and the strip's height
    int32_t height = 0;
    int32_t spacing = 0;
    uint32_t flags = 0;
    DigitSplitter splitter = SplitDecimalDigits;
};

class CNumberWidget : public CControl
{
public:
    // Follow flags of the digits, unit and sign on the anchor: destruction, rotation, alpha,
    // refresh, size, hiding, clip, z order and movement.
    static constexpr uint32_t kPartFollowFlags = 0x1D06B;

    // The hidden anchor on layer 4, bound to the widget, and the widget's event id.
    void Create() override;
    // Empties the styles and glyphs; the entities go with the anchor.
    void Destroy() override;

    // Makes the places that have no entity yet; false without an anchor or a strip.
    virtual bool Build(const NumberWidgetParams& params);
    virtual int PickStyle();
    // Adds the step to the value, except that a value of 0 is not stepped below 0.
    virtual void Step();

    void SetValue(int32_t value);
    int32_t GetValue() const { return m_Value; }
    void SetStep(int32_t step) { m_Step = step; }
    int32_t GetStep() const { return m_Step; }

    // Only on a built widget (0 otherwise): replaces the frame of an equal threshold (result:
    // the threshold), inserts before the first larger one (result: the new count), or appends
    // and picks again (result: that of PickStyle).
    int AddStyle(int32_t threshold, const PictureFrame& frame);
    // The picture of a character code outside 0..9, replacing an earlier one.
    void AddGlyph(uint32_t code, const PictureFrame& frame);
    // Shows the glyph of the code as the unit picture (made when missing); nothing for a code
    // without a picture.
    void SetUnitGlyph(uint32_t code);
    void SetAffixGaps(int32_t signGap, int32_t unitGap);
    void SetAffixSizes(int32_t signWidth, int32_t signHeight, int32_t unitWidth, int32_t unitHeight);
    void ResetBuilt() { m_Built = false; }
    bool IsBuilt() const { return m_Built; }

    // 0..9: that cell of the current strip; other codes: the glyph added for it, or all zero.
    PictureFrame GetGlyph(int32_t code) const;
    // Sets the value and paints its shown digits into a plane's canvas at the built glyph size;
    // with kNumberDrawCentred the row is centred on (x, y), else (x, y) is its top-left corner.
    static constexpr uint32_t kNumberDrawCentred = 0x2;
    void DrawNumber(CEntity* plane, int32_t x, int32_t y, int32_t value, uint32_t flags);

    // Readers for the owner and for drawing the digits elsewhere.
    int32_t GetEventId() const { return m_EventId; }
    uint32_t GetDigitCount() const { return m_DigitCount; }
    int32_t GetDigitWidth() const { return m_DigitWidth; }
    int32_t GetDigitHeight() const { return m_DigitHeight; }
    int32_t GetSpacing() const { return m_Spacing; }
    uint32_t GetFlags() const { return m_Flags; }
    const PictureFrame& GetStrip() const { return m_Strip; }
    size_t GetStyleCount() const { return m_Styles.size(); }
    // -1 marks a hidden place.
    int32_t GetDigit(size_t place) const { return place < kNumberMaxDigits ? m_Digits[place] : -1; }
    int32_t GetDigitEntityId(size_t place) const { return place < kNumberMaxDigits ? m_DigitIds[place] : 0; }
    int32_t GetUnitEntityId() const { return m_UnitId; }
    int32_t GetSignEntityId() const { return m_SignId; }

private:
    struct Style
    {
        int32_t threshold = 0;
        PictureFrame frame;
    };

    void Split();
    void Layout();
    CEntity* Lookup(int32_t id) const;
    // An image entity on layer 4 attached to the anchor; 0 when it could not be made.
    int32_t MakePart(std::string_view name, int32_t x, int32_t y, int32_t zOrder, const PictureFrame* picture);
    // Shown now when the anchor is, else marked to come out with the anchor.
    void ShowWithAnchor(CEntity& anchor, CEntity& part);
    static void ShowPicture(CEntity& part, const PictureFrame& glyph);

    std::list<Style> m_Styles;
    std::map<uint32_t, PictureFrame> m_Glyphs;
    int32_t m_EventId = 0;
    int32_t m_Step = -1;
    int32_t m_Value = 0;
    bool m_Built = false;
    uint32_t m_DigitCount = 0;
    int32_t m_DigitWidth = 0;
    int32_t m_DigitHeight = 0;
    int32_t m_Spacing = 0;
    PictureFrame m_Strip;
    int32_t m_UnitGap = -1;
    int32_t m_SignGap = -1;
    uint32_t m_Flags = 0;
    std::array<int32_t, kNumberMaxDigits> m_DigitIds{};
    int32_t m_SignId = 0;
    int32_t m_UnitId = 0;
    std::array<int32_t, kNumberMaxDigits> m_Digits{};
    DigitSplitter m_Splitter = SplitDecimalDigits;
};
